/*
 * Reads a CSV of bars into a CandleList in file order. The first line is dropped unread, and a
 * later line that does not yield six numbers, even a blank one, stops the load with an exception.
 */
#pragma once
// The daily-bar fixture shared by the indicator tests and benchmarks.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "market/candle.hpp"

namespace quorvel::indicators::testing {

inline CandleList load_fixture_bars(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  CandleList out;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    Candle c;
    long long t = 0;
    if (std::sscanf(line.c_str(), "%lld,%lf,%lf,%lf,%lf,%lf", &t, &c.open, &c.high, &c.low, &c.close, &c.volume) != 6)
      throw std::runtime_error("bad fixture line: " + line);
    c.time = t;
    // date_ms is the time column times 1000, so the file's times are taken as seconds.
    c.date_ms = t * 1000;
    c.turnover = c.volume * c.close;
    out.push_back(c);
  }
  return out;
}

}  // namespace quorvel::indicators::testing
