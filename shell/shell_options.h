// The scanner's options and scan objects as the shell applies them to the loaded settings.
#pragma once
#include <string>

// Applies the collected option text ("/I2S/A-/WA=x.rep") to gSettings.
void ApplyShellOptions(const std::string& options);
// Applies the collected object text ("C:;c:\doc\*.txt;"): the selection is replaced by the objects.
// startDir stands for "." and ".\".
void ApplyShellObjects(const std::string& objects, const std::string& startDir);
