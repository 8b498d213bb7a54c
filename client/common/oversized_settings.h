// Settings files of the client programs ("qzv5exe.ini", "qzv5upd.ini") too
// large to be read whole: a damaged or swollen one. Such a file is read
// piece by piece, each of its lines handed on by itself, so that what it
// says (a machine id above all) outlives it. No setting is anywhere near
// kMaxSettingsLineBytes long: a longer line (a run of junk without line
// ends) counts for nothing, even with a key in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace olvex {

// A settings file larger than this is no settings file: it is read in pieces.
inline constexpr std::uint64_t kMaxSettingsFileBytes = 64 * 1024;
inline constexpr std::size_t kMaxSettingsLineBytes = 4096;

// Each line, without its line end (LF or CR LF); empty lines are not handed on.
using SettingsLineHandler = std::function<void(std::string_view line)>;

// Splits bytes fed in pieces into lines: the pieces fed in order give the
// lines of the whole text, whatever their sizes.
class OversizedSettingsReader {
  public:
    explicit OversizedSettingsReader(SettingsLineHandler handler) : handler_(std::move(handler)) {}
    void Feed(std::string_view bytes);
    // Hands on the last line, which has no line end.
    void Finish();

  private:
    void HandLine();

    SettingsLineHandler handler_;
    std::string line_;
    bool line_too_long_ = false;
};

// Reads the file at path in pieces through an OversizedSettingsReader; false
// when it could not be opened or read to its end (what was read before
// has been handed on).
bool ReadOversizedSettings(const std::string& path, const SettingsLineHandler& handler);

}  // namespace olvex
