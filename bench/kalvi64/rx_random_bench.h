// The off-click table over geometries drawn at random: the wanted station
// beside other stations, read clicked on it and clicked off it, through
// the modem library as the digital modes window and orvtool kalvi-rx read
// and with the squelch open.
#pragma once

namespace kalvibench
{

// Runs the table; args are the options after the table's name
// ("--per-mode N", "--first-seed S", "--threads T", "--verbose", "--one
// SEED": that recording alone, its texts printed; "--near": the close
// neighbours' geometries, each reading also against the AFC off).
// Returns 0, or 2 after printing the usage on a bad option.
int RandomGeometryTable(int argc, const char *const *argv);

} // namespace kalvibench
