#include "plan.h"

#include "console.h"
#include "texts.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace {

bool endsWithQav(std::string_view name) {
  if (name.size() < 4 || name[name.size() - 4] != '.')
    return false;
  const std::string_view extension = name.substr(name.size() - 3);
  const char *qav = "qav";
  for (std::size_t i = 0; i < 3; ++i)
    if ((extension[i] | 0x20) != qav[i])
      return false;
  return true;
}

std::string joinPath(const std::string &folder, const std::string &name) {
  if (folder.empty())
    return name;
  if (hostIsSeparator(folder.back()))
    return folder + name;
  return folder + hostSeparator + name;
}

// The last part of a path, without the separators that may end it.
std::string lastPart(const std::string &path) {
  std::size_t end = path.size();
  while (end > 0 && hostIsSeparator(path[end - 1]))
    --end;
  std::size_t start = end;
  while (start > 0 && !hostIsSeparator(path[start - 1]))
    --start;
  return path.substr(start, end - start);
}

bool before(const FileIdentity &a, const FileIdentity &b) {
  return a.device != b.device ? a.device < b.device : a.index < b.index;
}

struct IdentityHash {
  std::size_t operator()(const FileIdentity &identity) const {
    return std::hash<std::uint64_t>()(identity.index * 0x9E3779B97F4A7C15ull ^ identity.device);
  }
};
struct IdentityEqual {
  bool operator()(const FileIdentity &a, const FileIdentity &b) const {
    return a.device == b.device && a.index == b.index;
  }
};

// What a plan is made with: the options, and the files met so far.
struct Planner {
  const Options &options;
  Plan &plan;
  Sink &console;
  std::unordered_set<FileIdentity, IdentityHash, IdentityEqual> met;
};

void addMap(Planner &planner, std::string source, const std::string &inside, EntryKind kind, int searched) {
  const FileIdentity identity = hostFileIdentity(source);
  if (identity.known && !planner.met.insert(identity).second)
    return; // found before: the map it was then
  MapPlan map;
  map.script = joinPath(planner.options.outputDir, inside);
  if (identity.known)
    planner.plan.sources.push_back(identity);
  map.source = std::move(source);
  map.searched = searched;
  map.notRegular = kind == EntryKind::SPECIAL;
  planner.plan.maps.push_back(std::move(map));
}

// Adds the maps under a folder, `path` as found and `inside` its path below the folder named,
// in the byte order of the names of each folder's entries; a link to a folder is not followed.
void searchFolder(Planner &planner, const std::string &path, const std::string &inside) {
  std::vector<FolderEntry> entries;
  int error = 0;
  if (!hostListFolder(path, entries, error)) {
    consoleSay(planner.console, msg::folderNotRead, {path, consoleReason(error)});
    planner.plan.unread.push_back({path, error});
  }
  std::sort(entries.begin(), entries.end(), [](const FolderEntry &a, const FolderEntry &b) { return a.name < b.name; });
  for (const FolderEntry &entry : entries) {
    if (hostInterrupted())
      return;
    if (entry.kind == EntryKind::FOLDER)
      searchFolder(planner, joinPath(path, entry.name), joinPath(inside, entry.name));
    else if (entry.kind != EntryKind::LINK_TO_FOLDER && endsWithQav(entry.name))
      addMap(planner, joinPath(path, entry.name), joinPath(inside, scriptName(entry.name)), entry.kind, 1);
  }
}

// Marks the maps whose scripts would meet: two with one path, or one whose script would stand
// where another needs a folder. Either way which of them the file system kept would hang on the
// order in which they were written, so neither is written.
void markCollisions(Plan &plan) {
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(plan.maps.size());
  for (std::size_t i = 0; i < plan.maps.size(); ++i)
    keys.emplace_back(hostPathKey(plan.maps[i].script), i);
  std::sort(keys.begin(), keys.end());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string &key = keys[i].first;
    if (i + 1 < keys.size() && keys[i + 1].first == key)
      plan.maps[keys[i].second].collides = plan.maps[keys[i + 1].second].collides = 1;
    // The scripts below this one as a folder sort together, from key + separator on.
    const std::string below = key + hostSeparator;
    for (auto at = std::lower_bound(keys.begin(), keys.end(), std::make_pair(below, std::size_t{0}));
         at != keys.end() && at->first.compare(0, below.size(), below) == 0; ++at)
      plan.maps[keys[i].second].collides = plan.maps[at->second].collides = 1;
  }
}

// Marks the maps whose scripts' folders do not exist yet, looking at each folder once: the scripts
// there need not be looked for one by one.
void markNewFolders(Plan &plan) {
  std::map<std::string, int> isNew;
  for (MapPlan &map : plan.maps) {
    std::size_t end = map.script.size();
    while (end > 0 && !hostIsSeparator(map.script[end - 1]))
      --end;
    // The folder's name without the separators after it, which some hosts find no folder by; a
    // root keeps its one.
    while (end > 1 && hostIsSeparator(map.script[end - 1]) && map.script[end - 2] != ':')
      --end;
    const std::string folder = map.script.substr(0, end);
    auto found = isNew.find(folder);
    if (found == isNew.end())
      found = isNew.emplace(folder, !folder.empty() && hostPathStatus(folder).missing).first;
    map.folderIsNew = found->second;
  }
}

} // namespace

std::string scriptName(const std::string &name) {
  if (endsWithQav(name))
    return name.substr(0, name.size() - 4) + ".tuz";
  const std::size_t dot = name.rfind('.');
  return (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".tuz";
}

void planMaps(const Options &options, Plan &plan, Sink &console) {
  Planner planner{options, plan, console, {}};
  for (const std::string &name : options.names) {
    if (hostInterrupted())
      break;
    if (hostPathStatus(name).directory)
      searchFolder(planner, name, "");
    else
      addMap(planner, name, scriptName(lastPart(name)), EntryKind::OTHER, 0);
  }
  markCollisions(plan);
  markNewFolders(plan);
  sortIdentities(plan.sources);
}

void sortIdentities(std::vector<FileIdentity> &identities) {
  std::sort(identities.begin(), identities.end(), before);
  identities.erase(
      std::unique(identities.begin(), identities.end(),
                  [](const FileIdentity &a, const FileIdentity &b) { return !before(a, b) && !before(b, a); }),
      identities.end());
}

int isAmong(const std::vector<FileIdentity> &identities, const FileIdentity &identity) {
  return identity.known && std::binary_search(identities.begin(), identities.end(), identity, before);
}
