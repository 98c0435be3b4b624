// The file-open dialog: a GTK file chooser answered through its response signal, so the event
// loop keeps running while it is open.
#include <memory>

#include "platform/linux/shell/extension_glob.hpp"
#include "platform/linux/shell/gtk_shell.hpp"

namespace vexo::platform::gtk {
namespace {

// Heap box that carries the open dialog's answer through the signal's user data; on_response
// deletes it.
struct DialogState {
  OpenDialogAnswer answer;
};

// Files are gathered only on accept; cancelling or closing the dialog answers with an empty
// vector.
void on_response(GtkDialog* dialog, gint response, gpointer user_data) {
  auto* state = static_cast<DialogState*>(user_data);
  std::vector<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    // The list and each of its strings are newly allocated, so every name is copied into the
    // vector and then freed.
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* it = files; it; it = it->next) {
      chosen.emplace_back(static_cast<char*>(it->data));
      g_free(it->data);
    }
    g_slist_free(files);
  }
  // The answer is moved out first so that the state can be freed and the dialog destroyed before
  // the caller's code runs; nothing here touches either afterwards.
  OpenDialogAnswer answer = std::move(state->answer);
  delete state;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  answer(std::move(chosen));
}

// One GTK filter per entry, each extension added as a case-insensitive glob; an empty list adds no
// filter, so every file is shown.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& ext : filter.extensions) gtk_file_filter_add_pattern(gtk_filter, extension_glob(ext).c_str());
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

}  // namespace

// The answer gets the chosen path, or nullopt when the dialog is cancelled or closed.
void show_save_dialog(GtkWindow* parent, const SaveDialogOptions& options, SaveDialogAnswer answer) {
  std::string title = options.title.value_or("Save File");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
  add_filters(GTK_FILE_CHOOSER(dialog), options.filters);
  // Splits the default path at its last slash: "/home/a/x.zip" sets folder "/home/a/" and name
  // "x.zip", "x.zip" sets only the name, and "/home/a/" sets only the folder.
  if (options.defaultPath) {
    std::string path = *options.defaultPath;
    auto slash = path.rfind('/');
    if (slash == std::string::npos) {
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), path.c_str());
    } else {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), path.substr(0, slash + 1).c_str());
      if (slash + 1 < path.size()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), path.c_str() + slash + 1);
    }
  }
  // Boxed so that it can travel as user data; the handler's unique_ptr frees it whatever the
  // response.
  auto* state = new SaveDialogAnswer(std::move(answer));
  // The unary + turns the captureless lambda into a plain function pointer for G_CALLBACK.
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     std::unique_ptr<SaveDialogAnswer> answer(static_cast<SaveDialogAnswer*>(data));
                     std::optional<std::string> chosen;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       // The chooser may return no filename even on accept, in which case the
                       // answer is nullopt.
                       if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                         chosen = name;
                         g_free(name);
                       }
                     }
                     gtk_widget_destroy(GTK_WIDGET(d));
                     (*answer)(chosen);
                   }),
                   state);
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

void show_message_dialog(GtkWindow* parent, const MessageDialogOptions& options, MessageDialogAnswer answer) {
  // Any kind other than Error or Warning is shown as information.
  GtkMessageType type = options.kind == MessageKind::Error     ? GTK_MESSAGE_ERROR
                        : options.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                                                               : GTK_MESSAGE_INFO;
  // The message is passed through "%s" so that any '%' in it is not read as a format directive.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", options.message.c_str());
  // The single button answers OK, so the answer is true only when it is pressed; Escape or closing
  // the window answers false.
  gtk_dialog_add_button(GTK_DIALOG(dialog), options.okLabel.value_or("_OK").c_str(), GTK_RESPONSE_OK);
  if (options.title) gtk_window_set_title(GTK_WINDOW(dialog), options.title->c_str());
  auto* state = new MessageDialogAnswer(std::move(answer));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     std::unique_ptr<MessageDialogAnswer> answer(static_cast<MessageDialogAnswer*>(data));
                     gtk_widget_destroy(GTK_WIDGET(d));
                     (*answer)(response == GTK_RESPONSE_OK);
                   }),
                   state);
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options, OpenDialogAnswer answer) {
  GtkFileChooserAction action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = options.title.value_or(options.directory ? "Open Folder" : "Open File");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), parent, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                  "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), options.multiple);
  add_filters(GTK_FILE_CHOOSER(dialog), options.filters);
  // Ownership of the new DialogState passes to on_response.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new DialogState{std::move(answer)});
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace vexo::platform::gtk
