// PhaseEnv: a test that runs phases in a folder of its own. Each test starts
// in a fresh temporary folder (the phases name their files relative to the
// current folder), with a Run on a plain screen and an error box that
// records every code and answers ignore or abort.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/errors.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "tests/dbf_fixture.h"
#include "tests/recording_box.h"
#include "tests/temp_folder.h"

namespace phase_env {

using testing_box::RecordingBox;

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The 16 fields of geo.dbf as an independent writer lays them out.
inline dbf_fixture::Table geo_table() {
  return dbf_fixture::Table({{"latit", 'N', 10, 5},     {"longit", 'N', 10, 5},  {"word", 'C', 80, 0},
                             {"wordcount", 'N', 10, 5}, {"patcount", 'N', 6, 0}, {"percentile", 'N', 7, 3},
                             {"tc", 'N', 10, 3},        {"observed", 'N', 7, 3}, {"expected", 'N', 7, 3},
                             {"zscore", 'N', 7, 3},     {"iwordc", 'N', 7, 0},   {"iperc", 'N', 7, 3},
                             {"itc", 'N', 10, 3},       {"iobs", 'N', 7, 3},     {"iexp", 'N', 7, 3},
                             {"izscore", 'N', 7, 3}});
}

// Adds a geo.dbf row; the numbers are given as their field texts ("" is
// blank) and the fields not named stay blank.
inline void add_geo_row(dbf_fixture::Table& t, const std::string& latit, const std::string& longit,
                        const std::string& word, const std::string& wordcount = "",
                        const std::string& patcount = "", const std::string& percentile = "",
                        const std::string& iwordc = "", const std::string& iperc = "") {
  t.add({latit, longit, word, wordcount, patcount, percentile, "", "", "", "", iwordc, iperc, "", "", "", ""});
}

class PhaseEnv : public ::testing::Test {
 protected:
  void SetUp() override { platform::set_error_box(&box_); }
  void TearDown() override {
    platform::set_error_box(nullptr);
    run_.db.close_all();
    run_.out.set_file("");
  }

  testing_folder::TempFolder folder_{"quorvex_phase", testing_folder::TempFolder::kEnter};
  RecordingBox box_;
  platform::Screen screen_;
  platform::ScriptedKeys keys_;
  app::Run run_{screen_, keys_};
};

}  // namespace phase_env
