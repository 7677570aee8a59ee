// Shared by the citation-pass tests: the phase test folder and run of
// tests/phase_env.h, the settings of a run, and the input tables written by
// the independent DBF fixture.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/phases.h"
#include "app/run.h"
#include "platform/errors.h"
#include "tests/dbf_fixture.h"
#include "tests/phase_env.h"

namespace app {

// An address table row: nr, city, state, country.
struct Address {
  std::string nr, city, state, country;
};

// A patent: nr, times cited, inventors, applicants.
struct Patent {
  std::string nr, tc, nrinv, nrass;
};

class PassTest : public phase_env::PhaseEnv {
 protected:
  void SetUp() override {
    PhaseEnv::SetUp();
    run_.vars.set("vperc", platform::Value(platform::Number(25)));
    run_.vars.set("vsize", platform::Value(platform::Number(5)));
    run_.vars.set("v3s", platform::Value("inv"));
  }

  // The sixteen fields of the work table; a row gives only the fields it
  // needs, by name, as the field text (numbers right-aligned by the fixture).
  using Row = std::map<std::string, std::string>;
  static void write_geo(const std::vector<Row>& rows, const std::vector<bool>& deleted = {}) {
    dbf_fixture::Table t = phase_env::geo_table();
    for (size_t i = 0; i < rows.size(); ++i) {
      std::vector<std::string> values;
      for (const auto& f : t.fields) {
        auto it = rows[i].find(f.name);
        values.push_back(it == rows[i].end() ? "" : it->second);
      }
      t.add(values, i < deleted.size() && deleted[i]);
    }
    ASSERT_TRUE(t.write("geo.dbf"));
  }

  // The address table inv.dbf or ass.dbf.
  static void write_addresses(const std::string& file, const std::vector<Address>& rows,
                              int city_len = 30) {
    dbf_fixture::Table t({{"nr", 'C', 8, 0}, {"city", 'C', city_len, 0}, {"state", 'C', 4, 0},
                          {"country", 'C', 10, 0}});
    for (const Address& a : rows) t.add({a.nr, a.city, a.state, a.country});
    ASSERT_TRUE(t.write(file));
  }

  // ti.dbf: nr C 8, tc N 8, nrinv and nrass N 3.
  static void write_ti(const std::vector<Patent>& rows, const std::vector<bool>& deleted = {}) {
    dbf_fixture::Table t({{"nr", 'C', 8, 0}, {"tc", 'N', 8, 0}, {"nrinv", 'N', 3, 0}, {"nrass", 'N', 3, 0}});
    for (size_t i = 0; i < rows.size(); ++i) {
      const Patent& p = rows[i];
      t.add({p.nr, p.tc, p.nrinv, p.nrass}, i < deleted.size() && deleted[i]);
    }
    ASSERT_TRUE(t.write("ti.dbf"));
  }

  // A field of a table on disk, blanks stripped.
  static std::string field(const std::string& file, size_t rec, const std::string& name) {
    dbf_fixture::Read r = dbf_fixture::read(file);
    EXPECT_TRUE(r.ok) << r.error;
    if (!r.ok || rec >= r.records.size()) return "<none>";
    std::string s = r.field(rec, name);
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }

  // Deletion marks of a table on disk, one character per record.
  static std::string marks(const std::string& file) {
    dbf_fixture::Read r = dbf_fixture::read(file);
    EXPECT_TRUE(r.ok) << r.error;
    std::string s;
    for (bool d : r.deleted) s += d ? '*' : '.';
    return s;
  }

  static std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  void set_vperc(double v, int dec = 0) { run_.vars.set("vperc", platform::Value(platform::Number(v, dec))); }
};

}  // namespace app
