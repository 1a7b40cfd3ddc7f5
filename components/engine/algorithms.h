// The erasure methods the engine offers: the one table that the engine's passes and rounds, the
// language packs' "shred_algo_short_%d"/"shred_algo_description_%d" texts and the report component's
// standard names are built from or tested against. Numbers 0-99 are the classic methods, 100-149 the
// verified modern ones. Every method ends with a verification read-back of the whole disk.
#pragma once

#include <array>
#include <cstdint>

namespace velmorad {

struct AlgorithmInfo {
  int number;
  int rounds;                   // write passes, as TVRGetNrOfRounds reports them
  const wchar_t* shortName;     // English short name; the packs hold the shown texts
  const wchar_t* standardName;  // the erasure standard, as the report names it
};

inline constexpr int kDefaultAlgorithm = 100;

inline constexpr std::array<AlgorithmInfo, 11> kAlgorithms{{
    {0, 1, L"Zeros", L"Single overwrite with zeros (0x00), verified"},
    {1, 1, L"Random", L"Single overwrite with random data, verified"},
    {2, 3, L"DoD 5220.22-M (E)", L"US DoD 5220.22-M (E), 3 passes, verified"},
    {3, 7, L"DoD 5220.22-M (ECE)", L"US DoD 5220.22-M (ECE), 7 passes, verified"},
    {4, 7, L"BSI-VSITR", L"German BSI VSITR, 7 passes, verified"},
    {5, 7, L"Bruce Schneier", L"Bruce Schneier's algorithm, 7 passes, verified"},
    {6, 35, L"Peter Gutmann", L"Peter Gutmann's method (1996), 35 passes, verified"},
    {7, 3, L"HMG IS5 Enhanced", L"British HMG Infosec Standard 5, Enhanced, 3 passes, verified"},
    {100, 2, L"NIST 800-88 Clear", L"NIST SP 800-88 Rev. 1 Clear (removable media): random and complement, verified"},
    {101, 1, L"NIST 800-88 Clear, quick", L"NIST SP 800-88 Rev. 1 Clear, single pass of zeros, verified"},
    {102, 3, L"NIST 800-88 Clear with blanking",
     L"NIST SP 800-88 Rev. 1 Clear: random, complement and zeros, verified"},
}};

// The method with that number, or none.
constexpr const AlgorithmInfo* FindAlgorithm(int number) {
  for (const AlgorithmInfo& info : kAlgorithms) {
    if (info.number == number) return &info;
  }
  return nullptr;
}

}  // namespace velmorad
