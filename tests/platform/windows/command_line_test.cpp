/*
 * Checks Windows argument quoting against a table of arguments paired with their expected quoted
 * forms. It then joins the same arguments after a program path with command_line and feeds the
 * line to CommandLineToArgvW, which must give back the program path and every argument unchanged.
 * The table covers empty text, blanks, tabs, embedded quotes, backslashes before a quote or before
 * the closing quote, and text that needs no quoting at all.
 */
#include "platform/windows/command_line.hpp"

#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

namespace vexo::platform::windows_system {
namespace {

struct Case {
  std::wstring argument;
  std::wstring quoted;
};

const Case kCases[] = {
    {L"plain", L"plain"},
    {L"", L"\"\""},
    {L"with space", L"\"with space\""},
    {L"tab\there", L"\"tab\there\""},
    {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
    {L"C:\\dir\\file", L"C:\\dir\\file"},
    {L"C:\\with space\\", L"\"C:\\with space\\\\\""},
    {L"back\\\\\"quote", L"\"back\\\\\\\\\\\"quote\""},
    {L"-Djava.library.path=C:\\g\\natives", L"-Djava.library.path=C:\\g\\natives"},
    {L"a;b;c", L"a;b;c"},
    {L"Игрок", L"Игрок"},
};

TEST(CommandLine, QuotesOnlyWhatTheRuntimeWouldSplit) {
  for (const auto& c : kCases) EXPECT_EQ(quote_argument(c.argument), c.quoted);
}

// The system's own splitter reads every argument back unchanged.
TEST(CommandLine, TheSystemSplitsItBackIntoTheSameArguments) {
  std::vector<std::wstring> arguments;
  for (const auto& c : kCases) arguments.push_back(c.argument);
  // The program path contains a blank, so it must be quoted too.
  const std::wstring line = command_line(L"C:\\Program Files\\Java\\bin\\javaw.exe", arguments);
  int count = 0;
  wchar_t** split = CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(split, nullptr);
  // One entry for the program plus one for each argument.
  ASSERT_EQ(count, static_cast<int>(arguments.size()) + 1);
  EXPECT_STREQ(split[0], L"C:\\Program Files\\Java\\bin\\javaw.exe");
  for (std::size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(split[i + 1], arguments[i]) << i;
  LocalFree(split);
}

}  // namespace
}  // namespace vexo::platform::windows_system
