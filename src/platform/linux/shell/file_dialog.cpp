// The file-open dialog: a GTK file chooser answered through its response signal, so the event
// loop keeps running while it is open.
#include "platform/linux/shell/gtk_shell.hpp"

namespace vexo::platform::gtk {
namespace {

struct DialogState {
  OpenDialogAnswer answer;
};

void on_response(GtkDialog* dialog, gint response, gpointer user_data) {
  auto* state = static_cast<DialogState*>(user_data);
  std::vector<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* it = files; it; it = it->next) {
      chosen.emplace_back(static_cast<char*>(it->data));
      g_free(it->data);
    }
    g_slist_free(files);
  }
  OpenDialogAnswer answer = std::move(state->answer);
  delete state;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  answer(std::move(chosen));
}

}  // namespace

void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options, OpenDialogAnswer answer) {
  GtkFileChooserAction action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = options.title.value_or(options.directory ? "Open Folder" : "Open File");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), parent, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                  "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), options.multiple);
  for (const auto& filter : options.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& ext : filter.extensions) gtk_file_filter_add_pattern(gtk_filter, extension_glob(ext).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), gtk_filter);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new DialogState{std::move(answer)});
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace vexo::platform::gtk
