#include "run/usage.h"

#ifndef TELVIX_VERSION
#error "TELVIX_VERSION must be defined by the build"
#endif

namespace telvix {

const char* const kVersion = TELVIX_VERSION;

namespace {

const char kUsage[] =
    "Usage: telvix [--quiet] [--only FILES] NETWORK D|U|B\n"
    "       telvix --dry-run [--quiet] [--only FILES] NETWORK D|U|B\n"
    "       telvix --check [NETWORK]\n"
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
    "  --dry-run  do every step but write, create and lock no file: the screen\n"
    "             shows what the call would show, and standard error what it\n"
    "             would change in each file\n"
    "  --check    run the calls of NETWORK (without it: of every network) in\n"
    "             each Direction as dry runs, and write nothing: one line per\n"
    "             call (would record, would find no stats, or would stop with\n"
    "             its report, with its cause and notes), then the advice no\n"
    "             call works out (a problem or a note, and what to do), then a\n"
    "             line that counts them\n"
    "  --only FILES\n"
    "             update only FILES, a comma list of lastcall, history and log,\n"
    "             and never open the others: to record the rest of a call that\n"
    "             stopped with status 5, as the command it printed does; the\n"
    "             lines of a step left out stay blank on the screen\n"
    "  --quiet    tell no notes on standard error (the cause of a failure or of\n"
    "             an early stop is still told)\n"
    "Options stand before NETWORK, in any order; -- ends them.\n"
    "\n"
    "Standard error tells the cause of every stop and what to do, and notes on a\n"
    "call that may have recorded what was not meant (a file created, an older\n"
    "transfer taken, a transfer log holding earlier calls, a longer file taken\n"
    "for a packet, a LASTCALL shorter than its record, the same call recorded\n"
    "just before, a name in TELVIX.DAT with blanks at its end or a control\n"
    "character). Each message begins with \"telvix: \"; a byte a terminal does\n"
    "not show is written \\t, \\n, \\r or \\xHH; on a terminal a long message\n"
    "is broken at blanks into rows, redirected it stays one line. Files are\n"
    "named as found on disk (relative to the folder TELVIX runs in), or with\n"
    "TELVIX_DRIVES by their DOS names.\n"
    "\n"
    "A hang-up, an interrupt (Ctrl-C) or a termination that comes while the\n"
    "mailer files are being updated waits until the updates are done; the run\n"
    "then ends with the call's own status and says which signal came.\n"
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
    "  0  the call was recorded (with --dry-run: it would be; with --check: no\n"
    "     problem was found)\n"
    "  1  the failure report or the fatal notice was shown and no mailer file\n"
    "     holds any of the call, or TELVIX_DRIVES or TELVIX_LOCK_WAIT could not\n"
    "     be read (its problem goes to standard error), or --check found a problem,\n"
    "     or --check, --help or --version could not write to standard output\n"
    "  2  a bad command line or a bad option\n"
    "  3  the network is not in TELVIX.DAT, or its count of networks is wrong\n"
    "  4  no stats of the call in the transfer log; nothing was recorded\n"
    "  5  the failure report or the fatal notice was shown, and part of the call\n"
    "     is recorded: standard error tells which files hold it (do not run the\n"
    "     call again) and ends with the command that records the rest once the\n"
    "     cause is mended\n"
    "\n"
    "Every message and failure report is explained in telvix(1).\n";

}  // namespace

std::string usage_text() { return kUsage; }

std::string version_text() { return std::string("telvix ") + kVersion + "\n"; }

}  // namespace telvix
