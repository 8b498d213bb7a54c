/*
 * Removes one detected pest through a PestRemoval and collects the reasons places stayed. It also
 * gives the log action for a location kind and works out which pests and tree items one results
 * root covers. RemoveDetectedPest asks the removal for each location's place, lets PlanRemovals
 * pick the indexes and order, then calls Remove for each index.
 */
#include "client/main/scan/cleaning_rules.h"

#include <algorithm>

namespace olvex {

bool RemoveDetectedPest(const DetectedPest& pest, PestRemoval& removal) {
    std::vector<LocationPlace> places;
    places.reserve(pest.locations.size());
    for (const std::string& location : pest.locations)
        places.push_back(removal.PlaceOf(location));
    // A failed Remove only clears this flag and the loop goes on, so later locations are still
    // tried; a pest with no locations returns true.
    bool all_removed = true;
    for (const std::size_t index : PlanRemovals(places)) {
        if (!removal.Remove(pest.pest_id, pest.locations[index], places[index].kind))
            all_removed = false;
    }
    return all_removed;
}

void StayedPlaces::Add(std::string_view reason) {
    if (reason.empty())
        without_reason_ = true;
    else if (first_reason_.empty())
        first_reason_ = std::string(reason);
    ++count_;
}

std::optional<std::string> StayedPlaces::Explanation() const {
    // One place added without a reason hides every reason, whether it came first or last: adding
    // "" then X, or X then "", both give nullopt.
    if (count_ == 0 || without_reason_)
        return std::nullopt;
    std::string text = first_reason_;
    // For example, count_ 3 gives more 2 and the line "(2 more items stayed as well.)"; count_ 1
    // adds no line.
    const std::size_t more = count_ - 1;
    if (more == 1)
        text += "\n(1 more item stayed as well.)";
    else if (more > 1)
        text += "\n(" + std::to_string(more) + " more items stayed as well.)";
    return text;
}

unsigned RemovalActionId(LocationKind kind) {
    return kind == LocationKind::kCookie ? kActionDeleted : kActionQuarantined;
}

std::vector<std::int32_t> PestIdsUnderRoot(std::int32_t root_id,
                                           const std::vector<std::int32_t>& child_ids) {
    std::vector<std::int32_t> ids;
    // The root's own id counts only when there are no children; children {4003, 4004, 4003} give
    // {4003, 4004}.
    if (child_ids.empty())
        ids.push_back(root_id);
    for (const std::int32_t id : child_ids) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    }
    return ids;
}

RootPruning PruneRoot(const std::vector<std::int32_t>& child_ids,
                      const std::vector<std::int32_t>& handled_ids) {
    RootPruning pruning;
    for (std::size_t i = 0; i < child_ids.size(); ++i) {
        if (std::find(handled_ids.begin(), handled_ids.end(), child_ids[i]) != handled_ids.end())
            pruning.children.push_back(i);
    }
    // With no handled ids the root never goes; with no children, any handled id makes it go.
    pruning.root = pruning.children.size() == child_ids.size() && !handled_ids.empty();
    return pruning;
}

}  // namespace olvex
