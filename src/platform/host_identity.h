// Whose rights the run uses on the mailer folder.
#pragma once

#include <string>

namespace telvix {

// Where the host keeps its accounts (platform/account_files.h).
struct AccountFilePaths {
  std::string passwd = "/etc/passwd";
  std::string group = "/etc/group";
};

// When the process runs as root and the working directory (the mailer folder)
// belongs to another user, takes that user's id, primary group and
// supplementary groups as the account files give them, for the whole
// process, so that the kernel judges every name, link and new file of the
// run as that user, and no link or name the user planted leads where only
// root (or a group the user is not in) may write. `*note` then tells the ids
// taken; it stays empty when nothing changed (a folder of root's, or a run by
// any other user). False, with `*problem` set, when the folder cannot be
// examined, the account files do not know its owner or cannot be read, or
// the ids do not take.
bool act_as_folder_owner(std::string* note, std::string* problem,
                         const AccountFilePaths& accounts = {});

}  // namespace telvix
