/*
 * Decides from the command line whether the run goes on. With no arguments it returns -1. With
 * exactly -h or --help it prints the usage on standard output and returns 0. With anything else it
 * names the first argument on standard error, prints the usage there too, and returns 2.
 */
#include "app/usage.h"

#include <cstdio>
#include <cstring>

namespace app {

namespace {

const char kUsage[] =
    "usage: quorvex            (no arguments; run it in the folder of the data)\n"
    "\n"
    "Reads geo.txt, words.dbf, inv.dbf or ass.dbf, ti.dbf and, when present,\n"
    "coocc.dbf and vsave.mem in the current folder. Writes patents.txt,\n"
    "ipatents.txt, ztest.txt, iztest.txt and, with coocc.dbf, coocc.txt,\n"
    "network.txt and paj.txt there, beside its work tables and index files.\n"
    "\n"
    "On a terminal it asks for the percentile level (default 25) and the\n"
    "minimum number of patents per place (default 5). Without one it reads\n"
    "the answers as keys from standard input (\"10\\r3\\r\"; the end of the\n"
    "input keeps the values shown) and writes its lines on standard output.\n"
    "\n"
    "Exit codes: 0 complete; 2 aborted in the error box, a table cut short\n"
    "by another program, or another quorvex working in the folder; 3\n"
    "complete, but an output could not be written whole (named on standard\n"
    "error; the previous file stays); 128 + the signal when interrupted\n"
    "(130 Ctrl-C, 131 Ctrl-\\, 143 SIGTERM, 129 SIGHUP, 141 the output\n"
    "pipe closed).\n";

}  // namespace

int answer_arguments(int argc, const char* const* argv) {
  if (argc <= 1) return -1;
  // Help counts only as the sole argument: "quorvex -h x" is an error, reported by its first
  // argument "-h".
  const bool help = argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0);
  if (!help) std::fprintf(stderr, "quorvex: takes no arguments (got \"%s\")\n", argv[1]);
  std::fputs(kUsage, help ? stdout : stderr);
  return help ? 0 : 2;
}

}  // namespace app
