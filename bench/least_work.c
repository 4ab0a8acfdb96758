/* The least work one call of TELVIX's job takes on this machine: the yardstick
 * that bench/run_bench.py times telvix against.
 *
 * Called as telvix is called: `least_work NAME D|U|B` in the mailer folder,
 * DSZLOG naming the transfer log. It reads TELVIX.DAT, reads the transfer log
 * once, finds its line ends with memchr, finds the newest lines of the
 * network's .QWK and .REP in one backward pass, and records the call as telvix
 * does: record 1 of LASTCALL rewritten, one OUTBOUND.HIS record and the call's
 * log lines appended, the screen text written in one write. Each mailer file
 * is updated the durable way: a regular-file check, an open-file-description
 * lock (the record's bytes of LASTCALL, the whole of the other two), room
 * reserved before an append, the bytes a write overwrites read first, one
 * write, a sync, and a sync of the folder when the file was created.
 *
 * Like telvix, it looks over the lines older than those the search stopped on
 * for Z lines that name a packet found (the log holds earlier calls), and
 * compares the history's last whole record with the one it writes (the same
 * call run twice), telling either on stderr.
 *
 * It skips what costs next to nothing: the rules for odd lines (CR alone, NUL,
 * 1Ah, the length limits), the DOS file-name rule, and every error report but
 * one line on stderr. It is correct for well-formed logs, which is all the
 * bench gives it.
 *
 * The log is mapped: on this machine that is far faster than one read into
 * one buffer, whose pages the kernel must first give and clear
 * (LEAST_WORK_READ=read reads it so, to compare).
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kMaxLines = 16383, kLastCallLength = 224, kHistoryLength = 102, kMarkSearch = 128 };

static void fail(const char* what) {
  fprintf(stderr, "least_work: %s: %s\n", what, errno ? strerror(errno) : "bad input");
  exit(1);
}

static char upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 32) : c; }

static int same_folded(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (upper(a[i]) != upper(b[i])) return 0;
  return 1;
}

/* Opens a file that must be regular: without blocking, checked before use. */
static int open_regular(const char* name, int flags, struct stat* st) {
  int fd = open(name, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return -1;
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) fail(name);
  return fd;
}

/* A mailer file opened for update; *created says that it did not exist. */
static int open_mailer_file(const char* name, struct stat* st, int* created) {
  *created = 0;
  int fd = open_regular(name, O_RDWR, st);
  if (fd < 0 && errno == ENOENT) {
    fd = open_regular(name, O_RDWR | O_CREAT | O_EXCL, st);
    *created = 1;
  }
  if (fd < 0) fail(name);
  return fd;
}

static void lock_bytes(int fd, off_t start, off_t length, const char* name) {
  struct flock lock = {0};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) fail(name);
}

static void reserve(int fd, off_t at, off_t length) {
  /* Where the file system cannot reserve, the write goes on without. */
  (void)fallocate(fd, FALLOC_FL_KEEP_SIZE, at, length);
}

static void write_all_at(int fd, const char* data, size_t size, off_t at, const char* name) {
  if (pwrite(fd, data, size, at) != (ssize_t)size) fail(name);
}

static void sync_and_close(int fd, int created, const char* name) {
  if (fsync(fd) != 0 || close(fd) != 0) fail(name);
  if (created) {
    int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || fsync(folder) != 0 || close(folder) != 0) fail("folder");
  }
}

/* The next line of [*at, end) without its line end; *at moves past it. */
static size_t next_line(const char** at, const char* end, const char** line) {
  const char* nl = memchr(*at, '\n', (size_t)(end - *at));
  const char* stop = nl ? nl : end;
  *line = *at;
  size_t length = (size_t)(stop - *at);
  if (length > 0 && stop[-1] == '\r') --length;
  *at = nl ? nl + 1 : end;
  return length;
}

struct Packet {
  const char* line; /* the newest Z line naming it, or NULL */
  size_t length;
};

/* Which of the two names, <id>.QWK (bit 0) and <id>.REP (bit 1), the line
 * holds: every dot of the line is tried, in one pass for both. */
static int names(const char* line, size_t length, const char* id, size_t id_length) {
  const char* end = line + length;
  int found = 0;
  for (const char* dot = memchr(line, '.', length); dot;
       dot = memchr(dot + 1, '.', (size_t)(end - dot - 1))) {
    if ((size_t)(dot - line) >= id_length && end - dot >= 4 &&
        same_folded(dot - id_length, id, id_length)) {
      if (same_folded(dot + 1, "QWK", 3)) found |= 1;
      if (same_folded(dot + 1, "REP", 3)) found |= 2;
    }
    if (end - dot <= 1) break;
  }
  return found;
}

/* The byte count (first field after the code letter) and the text up to and
 * including "cps" of a transfer line. */
static void fields_of(const struct Packet* p, long* bytes, char* cps, size_t cps_size) {
  const char *s = p->line + 1, *end = p->line + p->length;
  while (s < end && *s == ' ') ++s;
  *bytes = strtol(s, NULL, 10);
  const char* bps = memmem(s, (size_t)(end - s), "bps ", 4);
  const char* from = bps ? bps + 4 : s;
  while (from < end && *from == ' ') ++from;
  const char* mark = memmem(from, (size_t)(end - from), "cps", 3);
  size_t n = mark ? (size_t)(mark + 3 - from) : 0;
  if (n >= cps_size) n = cps_size - 1;
  memcpy(cps, from, n);
  cps[n] = '\0';
}

static void put16(unsigned char* at, long value) {
  at[0] = (unsigned char)(value & 0xFF);
  at[1] = (unsigned char)((value >> 8) & 0xFF);
}
static void put32(unsigned char* at, long value) {
  put16(at, value & 0xFFFF);
  put16(at + 2, (value >> 16) & 0xFFFF);
}
static long get16(const unsigned char* at) { return at[0] | (at[1] << 8); }
static long get32(const unsigned char* at) {
  return (long)(int32_t)((uint32_t)get16(at) | ((uint32_t)get16(at + 2) << 16));
}
/* The seconds of a history record's date and time, on one scale. */
static long seconds_of(const unsigned char* record) {
  long y = get16(record), m = get16(record + 2), d = get16(record + 4);
  y -= m <= 2;
  const long era = y / 400, year_of_era = y - era * 400;
  const long day_of_year = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long days =
      era * 146097 + year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return days * 86400 + get16(record + 6) * 3600 + get16(record + 8) * 60 + get16(record + 10);
}

static void put_counted(unsigned char* at, size_t capacity, const char* text) {
  size_t n = strlen(text);
  if (n > capacity) n = capacity;
  memset(at, 0, capacity + 1);
  at[0] = (unsigned char)n;
  memcpy(at + 1, text, n);
}

int main(int argc, char** argv) {
  if (argc != 3 || strlen(argv[2]) != 1 || !strchr("DUB", upper(argv[2][0]))) fail("usage");
  const char* network = argv[1];
  const char direction = upper(argv[2][0]);
  const int want_received = direction != 'U', want_sent = direction != 'D';
  struct stat st;

  /* TELVIX.DAT: the suffix, the mailer log, the count, three lines a network. */
  static char table[8192];
  int fd = open_regular("TELVIX.DAT", O_RDONLY, &st);
  if (fd < 0) fail("TELVIX.DAT");
  ssize_t got = read(fd, table, sizeof table);
  close(fd);
  if (got <= 0) fail("TELVIX.DAT");
  const char *at = table, *end = table + got, *line;
  size_t length;
  char suffix[16], log_name[128], via[64], id[64];
  length = next_line(&at, end, &line);
  snprintf(suffix, sizeof suffix, "%.*s", (int)length, line);
  length = next_line(&at, end, &line);
  snprintf(log_name, sizeof log_name, "%.*s", (int)length, line);
  length = next_line(&at, end, &line);
  long count = strtol(line, NULL, 10);
  int found = 0;
  for (long i = 0; i < count && !found; ++i) {
    const char* name;
    size_t name_length = next_line(&at, end, &name);
    length = next_line(&at, end, &line);
    snprintf(via, sizeof via, "%.*s", (int)length, line);
    length = next_line(&at, end, &line);
    snprintf(id, sizeof id, "%.*s", (int)length, line);
    found = name_length == strlen(network) && same_folded(name, network, name_length);
  }
  if (!found) fail("network");
  for (char* c = via; *c; ++c) *c = upper(*c);
  for (char* c = id; *c; ++c) *c = upper(*c);
  const size_t id_length = strlen(id);

  /* The transfer log, read once. */
  const char* log_path = getenv("DSZLOG");
  if (!log_path) fail("DSZLOG");
  fd = open_regular(log_path, O_RDONLY, &st);
  if (fd < 0) fail(log_path);
  size_t size = (size_t)st.st_size;
  const char* mode = getenv("LEAST_WORK_READ");
  char* data;
  if (!mode || strcmp(mode, "read") != 0) {
    data = size ? mmap(NULL, size, PROT_READ, MAP_PRIVATE, fd, 0) : NULL;
    if (data == MAP_FAILED) fail(log_path);
  } else {
    data = malloc(size + 1);
    if (!data) fail("memory");
    size_t have = 0;
    while (have < size) {
      ssize_t n = read(fd, data + have, size - have);
      if (n < 0) fail(log_path);
      if (n == 0) break;
      have += (size_t)n;
    }
    size = have;
  }
  close(fd);

  /* The line ends, found forward; the table of lines holds at most kMaxLines. */
  static const char* starts[kMaxLines + 1];
  static uint32_t lengths[kMaxLines + 1];
  size_t lines = 0;
  at = data;
  end = data + size;
  while (at < end) {
    if (lines == kMaxLines) fail("more than 16,383 lines");
    lengths[lines] = (uint32_t)next_line(&at, end, &starts[lines]);
    ++lines;
  }

  /* Newest first, until the direction is satisfied. */
  struct Packet packets[2] = {{NULL, 0}, {NULL, 0}};
  const int wanted[2] = {want_received, want_sent};
  size_t stop = 0; /* the line the search stopped on, counted from 0 */
  for (size_t n = lines; n-- > 0;) {
    const char* text = starts[n];
    const size_t text_length = lengths[n];
    if (text_length < 2 || (text[0] != 'Z' && text[0] != 'z')) continue;
    const int named = names(text, text_length, id, id_length);
    for (int k = 0; k < 2; ++k) {
      if (wanted[k] && !packets[k].line && (named >> k & 1)) {
        packets[k].line = text;
        packets[k].length = text_length;
      }
    }
    if ((!want_received || packets[0].line) && (!want_sent || packets[1].line)) {
      stop = n;
      break;
    }
  }
  if ((want_received && !packets[0].line) || (want_sent && !packets[1].line)) fail("no stats");

  /* The older lines that name a packet found: the log holds earlier calls. */
  size_t older = 0;
  for (size_t n = stop; n-- > 0;) {
    const char* text = starts[n];
    if (lengths[n] < 2 || (text[0] != 'Z' && text[0] != 'z')) continue;
    const int named = names(text, lengths[n], id, id_length);
    if ((want_received && (named & 1)) || (want_sent && (named & 2))) ++older;
  }
  if (older > 0) fprintf(stderr, "least_work: note: %zu older lines name the packets\n", older);
  long bytes[2] = {0, 0};
  char cps[2][64] = {"", ""};
  for (int k = 0; k < 2; ++k)
    if (wanted[k]) fields_of(&packets[k], &bytes[k], cps[k], sizeof cps[k]);

  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  localtime_r(&now.tv_sec, &local);

  static char screen[4096];
  int shown = snprintf(screen, sizeof screen,
                       "  TELVIX adds QWK network packet transfer statistics to the FD mailer's "
                       "stats\r\nSearching for .QWK stats for %s via %s\r\n%79s\r\n"
                       "Adding call to %s via %s\r\n",
                       network, via, "", network, via);

  /* Record 1 of LASTCALL: its bytes locked, read, changed, written once. */
  char last_call_name[32];
  snprintf(last_call_name, sizeof last_call_name, "LASTCALL.%.3s", suffix);
  int created;
  fd = open_mailer_file(last_call_name, &st, &created);
  lock_bytes(fd, 0, kLastCallLength, last_call_name);
  unsigned char record[kLastCallLength] = {0};
  if (pread(fd, record, sizeof record, 0) < 0) fail(last_call_name);
  put_counted(record + 84, 30, network);
  put_counted(record + 115, 40, via);
  memset(record + 156, 0, 8);
  put16(record + 198, get16(record + 198) + 1);
  put16(record + 206, get16(record + 206) + 1);
  for (int k = 0; k < 2; ++k) {
    if (!wanted[k]) continue;
    const int counter = k == 0 ? 202 : 204, total = k == 0 ? 216 : 220;
    put16(record + counter, get16(record + counter) + 1);
    const long grown = get32(record + total) + bytes[k];
    put32(record + total, grown);
    shown += snprintf(screen + shown, sizeof screen - (size_t)shown,
                      "\r\nAdding %ld bytes to %s for a total of %ld bytes today.\r\n", bytes[k],
                      k == 0 ? "outbound stats," : " inbound stats", grown);
  }
  write_all_at(fd, (const char*)record, sizeof record, 0, last_call_name);
  sync_and_close(fd, created, last_call_name);

  /* One OUTBOUND.HIS record, at the record position its length gives. */
  unsigned char history[kHistoryLength] = {0};
  put16(history + 0, local.tm_year + 1900);
  put16(history + 2, local.tm_mon + 1);
  put16(history + 4, local.tm_mday);
  put16(history + 6, local.tm_hour);
  put16(history + 8, local.tm_min);
  put16(history + 10, local.tm_sec);
  put_counted(history + 20, 30, network);
  put_counted(history + 51, 38, via);
  put32(history + 92, want_received ? bytes[0] : 0);
  put32(history + 96, want_sent ? bytes[1] : 0);
  fd = open_mailer_file("OUTBOUND.HIS", &st, &created);
  lock_bytes(fd, 0, 0, "OUTBOUND.HIS");
  off_t history_at = (off_t)((st.st_size + kHistoryLength / 2) / kHistoryLength) * kHistoryLength;
  /* The last whole record: the same call again, within 15 minutes? */
  unsigned char last[kHistoryLength];
  if (st.st_size >= kHistoryLength &&
      pread(fd, last, sizeof last, (st.st_size / kHistoryLength - 1) * kHistoryLength) ==
          (ssize_t)sizeof last &&
      memcmp(last + 20, history + 20, kHistoryLength - 20) == 0) {
    const long apart = seconds_of(history) - seconds_of(last);
    if (apart >= -15 * 60 && apart <= 15 * 60) fprintf(stderr, "least_work: note: twice?\n");
  }
  unsigned char saved[kHistoryLength];
  if (history_at < st.st_size && pread(fd, saved, sizeof saved, history_at) < 0)
    fail("OUTBOUND.HIS");
  reserve(fd, history_at, kHistoryLength);
  write_all_at(fd, (const char*)history, sizeof history, history_at, "OUTBOUND.HIS");
  sync_and_close(fd, created, "OUTBOUND.HIS");
  shown += snprintf(screen + shown, sizeof screen - (size_t)shown,
                    "\r\nUpdating\r\n         OutBound history file\r\n");

  /* The call's lines, appended to the mailer log in one write. */
  fd = open_mailer_file(log_name, &st, &created);
  lock_bytes(fd, 0, 0, log_name);
  char tail[kMarkSearch];
  const off_t tail_at = st.st_size > kMarkSearch ? st.st_size - kMarkSearch : 0;
  const ssize_t tail_length = pread(fd, tail, (size_t)(st.st_size - tail_at), tail_at);
  if (tail_length < 0) fail(log_name);
  const char* mark = memchr(tail, 0x1A, (size_t)tail_length);
  const off_t log_at = mark ? tail_at + (mark - tail) : st.st_size;
  char entries[512];
  int entries_length = snprintf(entries, sizeof entries, "Q %02d:%02d:%02d  %s via %s\r\n",
                                local.tm_hour, local.tm_min, local.tm_sec, network, via);
  if (want_sent)
    entries_length +=
        snprintf(entries + entries_length, sizeof entries - (size_t)entries_length,
                 "Qu          Sent ... %s.REP : %ld bytes, %s\r\n", id, bytes[1], cps[1]);
  if (want_received)
    entries_length +=
        snprintf(entries + entries_length, sizeof entries - (size_t)entries_length,
                 "Qd          Received %s.QWK : %ld bytes, %s\r\n", id, bytes[0], cps[0]);
  reserve(fd, log_at, entries_length);
  if (mark && ftruncate(fd, log_at) != 0) fail(log_name);
  write_all_at(fd, entries, (size_t)entries_length, log_at, log_name);
  sync_and_close(fd, created, log_name);
  shown += snprintf(screen + shown, sizeof screen - (size_t)shown, "         Log\r\n");

  if (write(STDOUT_FILENO, screen, (size_t)shown) != shown) fail("screen");
  return 0;
}
