// The run driver: steps 1 to 21 in their fixed order. The phases of the
// later steps are called where their step stands; the driver itself sets the
// defaults, restores vsave.mem, holds the dialogue, flashes the help text,
// clears the top-cited marks in ti.dbf and closes everything.
#include "app/phases.h"
#include "app/phase_clock.h"
#include "app/run.h"
#include "platform/files.h"
#include "platform/getedit.h"
#include "platform/memfile.h"
#include "platform/text.h"

namespace app {

namespace {

using platform::Number;
using platform::Value;

// Rows 5, 6 and 10 to 17 of the dialogue, all at column 2.
constexpr int kTextCol = 2;
const char kPercPrompt[] = " Percentile level (for citations)? ";
const char kSizePrompt[] = " Minimum size of the sample/city?  ";
const struct {
  int row;
  const char* text;
} kNotes[] = {
    {10, " *) expected samples smaller than 5 are not tested  "},
    {11, " for significance (using the Z-test; in ztest.txt). "},
    {12, " Patents.txt is coloured in terms of percentiles in "},
    {13, " accordance to the numbers of patents. "},
    {15, " If coocc.dbf is present (from vorlink.exe), the "},
    {16, " network among inventors *or* applicants is saved in "},
    {17, " network.txt. "},
};
const char kPleaseWait[] = " Please wait! ";
constexpr int kPleaseWaitRow = 17;

// Shown for an instant only, between two clears of the screen.
const char* const kHelp[] = {
    "quorvex reads the place list returned by the web geocoding service",
    "(latitude, longitude and place name per line; see the service's web page)",
    "and writes a map overlay of co-occurring places, a network file for the",
    "network-analysis program and point files for the map-drawing service",
    "(to be loaded on the map-drawing service's web page).",
    "",
    "The input file must be named geo.txt.",
    "",
    "words.dbf, inv.dbf or ass.dbf and ti.dbf must have been made earlier in",
    "this folder by tesrund (its documentation tells how).",
    "When coocc.dbf (from vorlink) is present, it supplies the network data",
    "between the places.",
    "",
};

void defaults(Run& run) {
  run.screen.clear();
  run.vars.set("vperc", Number(25));
  run.vars.set("vsize", Number(5));
}

void saved_settings(Run& run) {
  if (!platform::file_exists("vsave.mem")) {
    run.vars.set("v3s", Value("inv"));
    return;
  }
  platform::restore_mem("vsave", run.vars, true);
  Value v4 = run.vars.get("v4");  // error 307 when the file held no v4
  if (run.vars.has("v4")) run.vars.set("v3s", v4);
}

void numeric_field(platform::GetList& list, Run& run, const char* name) {
  platform::Screen& s = run.screen;
  list.add({s.row(), s.col() + 1, [&run, name] { return run.vars.num(name); },
            [&run, name](const Number& n) { run.vars.set(name, n); }});
}

void dialogue(Run& run) {
  platform::GetList getlist(run.screen);
  run.screen.say(5, kTextCol, kPercPrompt);
  numeric_field(getlist, run, "vperc");
  run.screen.say(6, kTextCol, kSizePrompt);
  numeric_field(getlist, run, "vsize");
  for (const auto& n : kNotes) run.screen.say(n.row, kTextCol, n.text);
  getlist.read(run.keys);
  getlist.clear();
}

void please_wait(Run& run) {
  run.screen.say(kPleaseWaitRow, kTextCol, kPleaseWait);
  // An unset v3s (an ignored error 307) or one that is not text becomes "".
  Value v3s = run.vars.has("v3s") ? run.vars.get("v3s") : Value();
  run.vars.set("v3s", Value(v3s.is_text() ? platform::lower(v3s.text()) : std::string()));
}

void help_text(Run& run) {
  run.screen.clear();
  for (const char* line : kHelp) run.out.line(line);
  run.screen.clear();
}

void clear_top_cited_marks(Run& run) {
  run.db.close_all();
  run.db.select(1);
  run.db.use("ti");
  run.db.eval([&run] { run.db.recall(); });
}

void closing(Run& run) {
  run.db.close_all();
  run.vars.clear();
  // The dialogue's input fields went with it.
  run.out.set_capture(false);
  run.out.set_file("");
}

}  // namespace

int quorvex(Run& run) {
  PhaseClock clock;
  defaults(run);       // step 1
  saved_settings(run); // step 2
  dialogue(run);       // step 3
  please_wait(run);    // step 4
  check_required_tables(run);  // before anything is written
  clock.lap("dialogue");
  normalise_geo(run);  // step 5: geo.txt to geo2.txt
  clock.lap("geo2.txt");
  prepare_cooccurrence(run);   // step 6 (does nothing without coocc.dbf)
  clock.lap("coocc.txt");
  create_work_tables(run);  // step 7: work tables, structure table and import of geo2.txt
  help_text(run);      // step 8
  clean_work_table(run);  // step 9: cleaning of the work table
  clock.lap("import and cleaning");
  join_places(run);  // step 10: join with words.dbf
  clock.lap("join");
  rank_percentiles(run);  // step 11: percentile classes
  clock.lap("percentiles");
  write_percentile_maps(run);  // step 12: patents.txt, then ipatents.txt
  clock.lap("patents.txt ipatents.txt");
  for (const CitationPass* pass : {&kFractionalPass, &kWholePass}) {
    // steps 13 to 15, then 16 to 18: the citation pass, its z-test and map
    mark_top_cited(run, *pass);
    clock.lap(pass->name, "top-cited");
    count_citations(run, *pass);
    clock.lap(pass->name, "citations");
    run_ztest(run, *pass);
    write_ztest_map(run, *pass);
    clock.lap(pass->name, "z-test map");
  }
  clear_top_cited_marks(run);  // step 19
  clock.lap("clear marks");
  if (write_network(run)) write_pajek(run);  // step 20 (only with coocc.dbf)
  clock.lap("network.txt paj.txt");
  closing(run);        // step 21
  return 0;
}

}  // namespace app
