// What the benchmarks of Book share: a private home and X server, and the figures Book writes to
// ZORVA_STATS_FILE when it quits.
#pragma once

#include "tests/support/test_support.h"

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace Zorva::Bench {

// "key value" lines.
inline std::map<std::string, double> ReadFigures(const std::filesystem::path& file)
{
    std::map<std::string, double> figures;
    std::ifstream in(file);
    std::string key;
    double value = 0;
    while (in >> key >> value)
        figures[key] = value;
    return figures;
}

// A private home and a 1920 x 1080 X server for the benchmark's runs.
struct Desk {
    Desk()
    {
        // The private X server reports its display on descriptor 3; keep the pipe that carries it
        // off that number when the benchmark is started from a plain shell.
        static const int keepThree = ::open("/dev/null", O_RDONLY);
        (void)keepThree;
        display = std::make_unique<Testing::PrivateDisplay>(1920, 1080);
    }
    bool Ok() const { return display->Ok(); }

    Testing::PrivateHome home;
    std::unique_ptr<Testing::PrivateDisplay> display;
};

} // namespace Zorva::Bench
