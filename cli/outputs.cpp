#include "outputs.h"

#include "plan.h"
#include "texts.h"

namespace {

// The last part of a path and the folder before it, the separators between them dropped but for a
// root's.
void splitPath(const std::string &path, std::string &folder, std::string &last) {
  std::size_t end = path.size();
  while (end > 0 && !hostIsSeparator(path[end - 1]))
    --end;
  last = path.substr(end);
  std::size_t cut = end;
  while (cut > 0 && hostIsSeparator(path[cut - 1]))
    --cut;
  if (cut > 0 && cut < end && path[cut - 1] == ':') // a drive's root, "C:\\"
    ++cut;
  folder = path.substr(0, cut == 0 ? (end > 0 ? 1 : 0) : cut);
}

// A file as the file system finds it, whether or not it is there yet: the nearest folder above it
// that exists, by its identity, and the names below that folder (without "." parts).
struct PlaceKey {
  FileIdentity folder;
  std::string rest;
  bool operator==(const PlaceKey &other) const {
    return folder.known == other.folder.known && folder.device == other.folder.device &&
           folder.index == other.folder.index && rest == other.rest;
  }
};

PlaceKey placeKey(const std::string &path) {
  PlaceKey key;
  std::string at = path;
  for (int depth = 0; depth < 4096; ++depth) {
    std::string folder;
    std::string last;
    splitPath(at, folder, last);
    if (!last.empty() && last != ".")
      key.rest = key.rest.empty() ? hostPathKey(last) : hostPathKey(last) + hostSeparator + key.rest;
    const PathStatus status = hostPathStatus(folder.empty() ? "." : folder);
    if (status.exists || !status.missing || folder.empty() || folder == at) {
      key.folder = status.identity;
      if (!status.exists)
        key.rest = hostPathKey(path);
      return key;
    }
    at = folder;
  }
  key.rest = hostPathKey(path);
  return key;
}

std::string lastOf(const std::string &path) {
  std::string folder;
  std::string last;
  splitPath(path, folder, last);
  return hostPathKey(last);
}

// 1 when two report files are one: the same place, or, where both exist, the same file.
int sameReport(const std::string &a, const std::string &b) {
  const FileIdentity first = hostFileIdentity(a);
  const FileIdentity second = hostFileIdentity(b);
  if (first.known && second.known)
    return first.device == second.device && first.index == second.index;
  return placeKey(outputReportPath(a)) == placeKey(outputReportPath(b));
}

// 1 when the report file is to be one of the scripts: the names are compared first, so that only
// the few scripts of the same last name cost a look at their folders.
int isAScript(const std::string &report, const std::vector<std::string> &scripts) {
  const std::string path = outputReportPath(report);
  const std::string last = lastOf(path);
  int keyed = 0;
  PlaceKey key;
  for (const std::string &script : scripts) {
    if (lastOf(script) != last)
      continue;
    if (!keyed) {
      key = placeKey(path);
      keyed = 1;
    }
    if (placeKey(script) == key)
      return 1;
  }
  return 0;
}

} // namespace

OutputVerdict outputVerdict(const std::string &path, const OutputRule &rule) {
  OutputVerdict verdict;
  verdict.old = rule.use == OutputUse::SCRIPT ? hostLinkStatus(path) : hostPathStatus(path);
  const PathStatus &old = verdict.old;
  verdict.inPlace = rule.use == OutputUse::SINGLE;
  if (!old.exists)
    return verdict;
  // A report on the file of standard output or standard error is written through that descriptor,
  // after what the console holds: replaced, the file would take the console's later lines away.
  if (rule.use == OutputUse::REPORT) {
    for (const int stream : {1, 2}) {
      const FileIdentity open = hostDescriptorIdentity(stream);
      if (open.known && old.identity.known && open.device == old.identity.device && open.index == old.identity.index) {
        verdict.stream = stream;
        verdict.inPlace = 1;
        return verdict;
      }
    }
  }
  // Never written to: a folder, a read-only file; never replaced: a special file where a script goes.
  const bool readOnly = !old.ownerWritable && !old.link && (rule.use == OutputUse::SINGLE || old.regular);
  verdict.notRegular = rule.use == OutputUse::SCRIPT && old.special;
  if (old.directory || verdict.notRegular || (readOnly && rule.use != OutputUse::SCRIPT)) {
    verdict.refusal = QAV2TUZ_MAP_REFUSED_READ_ONLY;
    return verdict;
  }
  const FileIdentity identity = rule.use == OutputUse::SCRIPT ? hostFileIdentity(path) : old.identity;
  if (rule.sources != nullptr && isAmong(*rule.sources, identity)) {
    verdict.refusal = QAV2TUZ_MAP_REFUSED_SAME_FILE;
    return verdict;
  }
  switch (rule.use) {
  case OutputUse::SINGLE:
    verdict.ask = 1;
    break;
  case OutputUse::SCRIPT:
    // A regular file there (never what a link leads to) is compared with the new translation: an
    // equal one is left as it is, read-only too, and the refusal holds only for one that differs.
    verdict.compare = old.regular;
    verdict.refusal = readOnly     ? QAV2TUZ_MAP_REFUSED_READ_ONLY
                      : rule.force ? QAV2TUZ_MAP_TRANSLATED
                                   : QAV2TUZ_MAP_REFUSED_EXISTS;
    verdict.replaces = rule.force && !readOnly;
    break;
  case OutputUse::REPORT:
    verdict.inPlace = old.special;
    verdict.replaces = !old.special;
    break;
  }
  return verdict;
}

UsageError outputCheckReports(const Options &options, const std::vector<FileIdentity> &sources,
                              const std::vector<std::string> &scripts) {
  for (const std::string *name : {&options.reportPath, &options.sarifPath}) {
    if (name->empty())
      continue;
    if (isAmong(sources, hostFileIdentity(*name)))
      return {msg::reportIsSource, *name};
    if (isAScript(*name, scripts))
      return {msg::reportIsScript, *name};
  }
  if (!options.reportPath.empty() && !options.sarifPath.empty() && sameReport(options.reportPath, options.sarifPath))
    return {msg::reportsOnOneFile, options.sarifPath};
  return {};
}

std::string outputReportPath(const std::string &name) {
  // A special file is opened by its name, which may be a link the system makes (/dev/stdout) and
  // no path leads to.
  return hostPathStatus(name).special ? name : hostFollowLinks(name);
}
