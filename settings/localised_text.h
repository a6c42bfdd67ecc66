// The one lookup point of every user-visible text: a message number and the built-in text.
#pragma once

// Returns the text of message number (only its low 16 bits count) in the loaded localisation,
// or defaultText when no localisation is loaded or the number is not in it. Never null when
// defaultText is not null; the result stays valid until localisation is loaded anew.
const char* LocText(unsigned number, const char* defaultText);
