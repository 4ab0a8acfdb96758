// Whose rights the run uses on the mailer folder.
#pragma once

#include <string>

namespace telvix {

// When the process runs as root and the working directory (the mailer folder)
// belongs to another user, takes that user's id and the folder's group for
// the whole process (the supplementary groups dropped), so that the kernel
// judges every name, link and new file of the run as that user, and no link
// or name the user planted leads where only root may write. `*note` then tells
// the ids taken; it stays empty when nothing changed (a folder of root's, or
// a run by any other user). A folder of another user's in root's group is
// refused, for the group would keep root's group rights. False, with
// `*problem` set, when the folder cannot be examined or the ids do not take.
bool act_as_folder_owner(std::string* note, std::string* problem);

}  // namespace telvix
