// What the main program's pages and dialogs show alike: texts and colours of
// the string table, the display text of a location, date and number
// formats, and counts in the user's number style. BSTRs, their ANSI texts
// and an engine object's last error come from the client library's engine
// layer (engine/engine_session.h).
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "client/common/engine/engine_session.h"
#include "client/common/engine/location_reading.h"
#include "olvex/com/bstr.h"
#include "olvex/olvex.h"

namespace olvex {

struct ProgramFacts;

// `ColorFromResource`: the colour a string table entry "r,g,b" names
// (text_values.h: missing parts 0).
COLORREF ColorFromResource(UINT id);
// A text of the string table in the ANSI code page.
std::string AnsiResourceText(UINT id);

// `DescribeLocation`: what a location is ("Cookie", "Folder", "File", "Key",
// "Process": the kind a person is told, location_reading.h) and the part of
// it a person reads (a cookie's or file's "File", a folder's "Folder", a
// registry item's "Key", a process's "File"; empty when the location holds
// none); else "Unknown type" and the whole string. A registry item that
// names a value of its key is a "Value" read as its name and its key
// (display_rules.h), while attribute keeps the "Key" alone.
struct LocationDescription {
    std::wstring kind;
    std::wstring value;
    // The asked attribute's value itself (for a registry value, its key):
    // what a prevalence report names.
    std::wstring attribute;
};
LocationDescription DescribeLocation(const LocationReading& location);

// `GetLocationDisplayText`: the part of a location string a person reads
// (DescribeLocation's value) as the location object reads it
// (ReadLocation). The location object is borrowed, never released; without
// one the whole string is given. The display text goes into *display (freed
// first), which the caller owns.
void GetLocationDisplayText(BSTR location, BSTR* display, ILocation* location_object);

// `GetSystemNumberFormat`: the system locale's number format with its
// grouping taken properly from the locale's text ("3;0" groups thousands);
// the separators live as long as this object.
class SystemNumberFormat {
  public:
    SystemNumberFormat();
    SystemNumberFormat(const SystemNumberFormat&) = delete;
    SystemNumberFormat& operator=(const SystemNumberFormat&) = delete;
    // The structure for GetNumberFormatA, pointing into this object; a
    // separator the system reports no length for stays null.
    NUMBERFMTA Format();

  private:
    NUMBERFMTA format_{};
    std::string decimal_;
    std::string thousand_;
    bool has_decimal_ = false;
    bool has_thousand_ = false;
};

// A count in the user's number style, without fraction digits (Windows 9x
// and NT 4 format it their own way).
std::wstring CountText(unsigned long count, const ProgramFacts& facts);

}  // namespace olvex
