// Hot letters of the shell's texts. Texts mark their hot letter as "~X~"; the framework marks it
// "&X". Every text passes through ToWidgetText where it reaches a widget, so the texts themselves
// keep their exact wording.
#pragma once
#include <string>

// "Sa~v~e" -> "Sa&ve"; a literal "&" is doubled so that the framework shows it.
std::string ToWidgetText(const std::string& text);
// The hot letter of a "~X~" text in upper case, or 0 when it has none.
char HotLetter(const std::string& text);
// The text without its "~" marks.
std::string PlainText(const std::string& text);
// Position of the hot letter within PlainText, or -1.
int HotLetterIndex(const std::string& text);
// A UTF-8 text as characters (bytes that are not UTF-8 are taken as Latin-1).
std::wstring WideText(const std::string& utf8);
// The characters of a "~X~" text without the marks, with the hot letter's index among them (-1).
std::wstring PlainWideText(const std::string& text, int* hotIndex);
