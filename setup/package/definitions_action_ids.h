// Resource ids of DefinitionsAction.dll: the package's definition set.
#pragma once

inline constexpr int kPestsResource = 101;       // qzinfo.dat
inline constexpr int kSignaturesResource = 102;  // qzfile.dat
inline constexpr int kLocationsResource = 103;   // qzloc.dat
