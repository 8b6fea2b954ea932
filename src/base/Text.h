#pragma once

#include <string>

// Every text of the program is UTF-16, on Windows and on the host alike.
using Text = std::u16string;
