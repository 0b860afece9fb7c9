// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "plan.h"

#include "console.h"
#include "texts.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

// What a plan is made with: the options, the maps met so far, and the folders of their scripts.
struct Planner {
  const Options &options;
  Plan &plan;
  Sink &console;
  std::unordered_multimap<FileIdentity, std::size_t, IdentityHash, IdentityEqual> met; ///< a file -> its maps
  std::map<std::string, std::size_t> folders;
};

std::size_t folderOf(Planner &planner, const std::string &script) {
  std::string folder = pathFolder(script);
  const auto found = planner.folders.find(folder);
  if (found != planner.folders.end())
    return found->second;
  const std::size_t index = planner.plan.folders.size();
  planner.plan.folders.push_back({folder, pathForecast(folder)});
  planner.folders.emplace(std::move(folder), index);
  return index;
}

void addMap(Planner &planner, std::string source, std::string name, const std::string &inside, EntryKind kind,
            int searched) {
  MapPlan map;
  map.script = pathJoin(planner.options.outputDir, inside);
  map.name = std::move(name);
  const FileIdentity identity = hostPathStatus(source).identity;
  if (identity.known) {
    const auto [first, end] = planner.met.equal_range(identity);
    for (auto at = first; at != end; ++at)
      if (pathKey(planner.plan.maps[at->second].script) == pathKey(map.script))
        return; // found before for this script: the map it was then
    planner.met.emplace(identity, planner.plan.maps.size());
  }
  planner.plan.sources.add(identity);
  map.folder = folderOf(planner, map.script);
  map.source = std::move(source);
  map.searched = searched;
  map.notRegular = kind == EntryKind::SPECIAL;
  planner.plan.maps.push_back(std::move(map));
}

// Adds the maps under a folder, `path` as found, `inside` its path below the folder named and
// `name` the same with '/' between the parts, in the byte order of the names of each folder's
// entries; a link to a folder is not followed.
void searchFolder(Planner &planner, const std::string &path, const std::string &inside, const std::string &name) {
  std::vector<FolderEntry> entries;
  int error = 0;
  if (!hostListFolder(path, entries, error)) {
    consoleSay(planner.console, msg::folderNotRead, {consoleName(path), consoleReason(error)});
    planner.plan.unread.push_back({path, error});
  }
  std::sort(entries.begin(), entries.end(), [](const FolderEntry &a, const FolderEntry &b) { return a.name < b.name; });
  for (const FolderEntry &entry : entries) {
    if (hostInterrupted())
      return;
    if (entry.kind == EntryKind::FOLDER)
      searchFolder(planner, pathJoin(path, entry.name), pathJoin(inside, entry.name),
                   pathJoin(name, entry.name, PathSyntax{false}));
    else if (entry.kind != EntryKind::LINK_TO_FOLDER && pathIsMap(entry.name))
      addMap(planner, pathJoin(path, entry.name), pathJoin(name, entry.name, PathSyntax{false}),
             pathJoin(inside, pathScriptName(entry.name)), entry.kind, 1);
  }
}

void collide(Plan &plan, std::size_t a, std::size_t b) {
  for (const auto &[one, other] : {std::make_pair(a, b), std::make_pair(b, a)}) {
    MapPlan &map = plan.maps[one];
    if (!map.collides || other < map.other)
      map.other = other;
    map.collides = 1;
  }
}

// Marks the maps whose scripts would meet: two in one place (by the folder that exists, whatever
// links lead there), or one whose script would stand where another needs a folder. Either way
// which of them the file system kept would hang on the order in which they were written, so
// neither is written.
void markCollisions(Plan &plan) {
  std::vector<std::pair<Place, std::size_t>> keys;
  keys.reserve(plan.maps.size());
  for (std::size_t i = 0; i < plan.maps.size(); ++i) {
    const MapPlan &map = plan.maps[i];
    keys.emplace_back(outputPlace(map.script, plan.folders[map.folder].forecast), i);
  }
  std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) {
    return a.first < b.first || (a.first == b.first && a.second < b.second);
  });
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const Place &place = keys[i].first;
    if (i + 1 < keys.size() && keys[i + 1].first == place)
      collide(plan, keys[i].second, keys[i + 1].second);
    // The scripts below this one as a folder sort together, from its place and a separator on.
    const Place below{place.folder, place.rest + pathSeparator()};
    for (auto at = std::lower_bound(keys.begin(), keys.end(), below,
                                    [](const auto &key, const Place &value) { return key.first < value; });
         at != keys.end() && pathSameFile(at->first.folder, place.folder) &&
         at->first.rest.compare(0, below.rest.size(), below.rest) == 0;
         ++at)
      collide(plan, keys[i].second, at->second);
  }
  plan.places.reserve(keys.size());
  for (auto &key : keys)
    plan.places.push_back(std::move(key.first));
}

} // namespace

void planMaps(const Options &options, Plan &plan, Sink &console) {
  Planner planner{options, plan, console, {}, {}};
  for (const std::string &name : options.names) {
    if (hostInterrupted())
      break;
    if (hostPathStatus(name).directory)
      searchFolder(planner, name, "", "");
    else
      addMap(planner, name, std::string(pathLast(name)), pathScriptName(pathLast(name)), EntryKind::OTHER, 0);
  }
  plan.sources.seal();
  markCollisions(plan);
}
