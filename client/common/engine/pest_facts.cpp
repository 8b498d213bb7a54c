/*
 * Reads one pest record's name, category and PVT number. The caller's unknown text stands in for
 * any text the database or the record cannot give.
 */
#include "client/common/engine/pest_facts.h"

#include "olvex/com/bstr.h"
#include "olvex/com/com_ptr.h"

namespace olvex {
namespace {

// Calls the record's getter through a member pointer. A failed call gives the unknown text, never
// an empty string.
template <typename Getter>
std::string RecordText(IPestRecord& record, Getter get, const std::string& unknown) {
    com::UniqueBstr text;
    if (FAILED((record.*get)(text.Put())))
        return unknown;
    return com::AnsiFromBstr(text.Get());
}

}  // namespace

PestFacts ReadPestFacts(IPestDatabase* database, long pest_id, const std::string& unknown) {
    PestFacts facts;
    com::ComPtr<IPestRecord> record;
    // No database, a failed look-up or a null record all leave known false and pvt -1.
    if (database == nullptr || FAILED(database->GetPestById(pest_id, record.Put())) || !record) {
        facts.name = unknown;
        facts.category = unknown;
        return facts;
    }
    facts.known = true;
    facts.name = RecordText(*record.Get(), &IPestRecord::get_bsName, unknown);
    facts.category = RecordText(*record.Get(), &IPestRecord::get_bsCategory, unknown);
    if (FAILED(record->get_nPvt(&facts.pvt)))
        facts.pvt = -1;
    return facts;
}

}  // namespace olvex
