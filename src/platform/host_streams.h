// The process's standard streams, made safe before any file of the run is opened.
#pragma once

#include <string>

namespace telvix {

// Opens each of descriptors 0, 1 and 2 that the caller left closed on the null
// device (0 for reading, 1 and 2 for writing), so that no file the run opens
// can get one of them and receive the screen or a message. False, with
// `*problem` set, when one cannot be opened.
bool open_closed_standard_streams(std::string* problem);

}  // namespace telvix
