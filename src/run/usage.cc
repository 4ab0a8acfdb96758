#include "run/usage.h"

#ifndef TELVIX_VERSION
#error "TELVIX_VERSION must be defined by the build"
#endif

namespace telvix {

const char* const kVersion = TELVIX_VERSION;

namespace {

const char kUsage[] =
    "Usage: telvix NETWORK D|U|B\n"
    "       telvix --help | --version\n"
    "\n"
    "Records a QWK packet call in the FD mailer's statistics. Run it after a call\n"
    "in the folder that holds TELVIX.DAT. NETWORK is a network's name as written\n"
    "in TELVIX.DAT (any letter case); the last letter says what the call moved:\n"
    "  D  the received packet (.QWK) was fetched\n"
    "  U  the reply packet (.REP) was sent\n"
    "  B  both\n"
    "TELVIX finds the newest transfers of the network's packets in the transfer\n"
    "log, rewrites record 1 of LASTCALL<suffix>, appends one record to\n"
    "OUTBOUND.HIS and appends the call's lines to the mailer log.\n"
    "\n"
    "Environment:\n"
    "  DSZLOG         the transfer log's file name (required)\n"
    "  TELVIX_DRIVES  DOS drive letters mapped to host folders, for example\n"
    "                 C=/srv/bbs/drive_c;D=/srv/bbs/drive_d\n"
    "                 (without it drive C is the host root)\n"
    "  TELVIX_LOCK_WAIT\n"
    "                 seconds to wait for a lock that another program holds on\n"
    "                 a file TELVIX reads or updates (default 5; 0: no wait)\n"
    "\n"
    "Exit status:\n"
    "  0  the call was recorded, or the run stopped early with its message: a\n"
    "     bad command line, a bad count in TELVIX.DAT, network not found, or no\n"
    "     stats found in the transfer log\n"
    "  1  the failure report or the fatal notice was shown, or TELVIX_DRIVES or\n"
    "     TELVIX_LOCK_WAIT could not be read (its problem goes to standard error)\n"
    "\n"
    "Every message and failure report is explained in telvix(1).\n";

}  // namespace

std::optional<std::string> informational_text(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1) return std::nullopt;
  if (arguments[0] == "--help") return std::string(kUsage);
  if (arguments[0] == "--version") return std::string("telvix ") + kVersion + "\n";
  return std::nullopt;
}

}  // namespace telvix
