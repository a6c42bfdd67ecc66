// The catalogue as a table, for the host tool that exports it and for the tests that check it.
#include "settings/message_catalogue.h"

namespace {

#define ZOR_SCANNER_ENTRY(name, number, text) {number, #name, text, MESSAGE_SCANNER},
#define ZOR_SHELL_ENTRY(name, number, text) {number, #name, text, MESSAGE_SHELL},
#define ZOR_MENU_ENTRY(name, number, text) {number, #name, text, MESSAGE_MENU},
const CatalogueEntry kCatalogue[] = {
    ZOR_SCANNER_MESSAGES(ZOR_SCANNER_ENTRY) ZOR_SHELL_MESSAGES(ZOR_SHELL_ENTRY) ZOR_SHELL_MENU_TEXTS(ZOR_MENU_ENTRY)};
#undef ZOR_SCANNER_ENTRY
#undef ZOR_SHELL_ENTRY
#undef ZOR_MENU_ENTRY

}  // namespace

const CatalogueEntry* MessageCatalogue(size_t* count) {
  if (count) *count = sizeof kCatalogue / sizeof kCatalogue[0];
  return kCatalogue;
}
