// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "outputs.h"

#include "texts.h"

#include <algorithm>
#include <cerrno>
#include <tuple>

namespace {

Verdict refuse(Refusal refusal, const PathStatus &old) {
  Verdict verdict;
  verdict.fate = Fate::REFUSE;
  verdict.refusal = refusal;
  verdict.old = old;
  return verdict;
}

Verdict fail(int error, const PathStatus &old = {}) {
  Verdict verdict;
  verdict.fate = Fate::FAIL;
  verdict.error = error;
  verdict.old = old;
  return verdict;
}

Verdict fated(Fate fate, const PathStatus &old, Refusal refusal = Refusal::NONE, int error = 0) {
  Verdict verdict;
  verdict.fate = fate;
  verdict.refusal = refusal;
  verdict.error = error;
  verdict.old = old;
  return verdict;
}

// A new file in a folder: where the folder cannot take one, or the name is too long for it, why.
int cannotMake(std::string_view name, const FolderForecast &forecast) {
  if (forecast.error != 0)
    return forecast.error;
  return name.size() > forecast.longest ? ENAMETOOLONG : 0;
}

Verdict decideScript(const std::string &path, const OutputRule &rule) {
  const FolderForecast &forecast = *rule.forecast;
  const std::string_view name = pathLast(path);
  if (!forecast.exists) // the folder is to be made: nothing is there yet
    return cannotMake(name, forecast) != 0 ? fail(cannotMake(name, forecast)) : fated(Fate::MAKE, {});
  if (name.size() > forecast.longest)
    return fail(ENAMETOOLONG);
  const PathStatus old = hostLinkStatus(path);
  if (!old.exists) {
    const int error = old.missing ? cannotMake(name, forecast) : old.error;
    return error != 0 ? fail(error, old) : fated(Fate::MAKE, old);
  }
  if (old.special)
    return refuse(Refusal::NOT_REGULAR, old);
  if (old.directory)
    return refuse(Refusal::READ_ONLY, old);
  if (rule.sources != nullptr && rule.sources->contains(old.link ? hostPathStatus(path).identity : old.identity))
    return refuse(Refusal::SAME_FILE, old);
  if (old.link) {
    if (!rule.force)
      return refuse(Refusal::LINK, old);
    return forecast.error != 0 ? fail(forecast.error, old) : fated(Fate::REPLACE, old);
  }
  // A regular file there (never what a link leads to) is compared with the new translation: an
  // equal one is left as it is, read-only too, and what a difference leads to is decided now.
  if (!old.ownerWritable)
    return fated(Fate::COMPARE_REFUSE, old, Refusal::READ_ONLY);
  if (!rule.force)
    return fated(Fate::COMPARE_REFUSE, old, Refusal::EXISTS);
  if (forecast.error != 0)
    return fated(Fate::COMPARE_FAIL, old, Refusal::NONE, forecast.error);
  return fated(Fate::COMPARE_REPLACE, old);
}

// A new report in its folder, which a dry run does not make.
Verdict decideNewReport(const std::string &path, const OutputRule &rule, const PathStatus &old) {
  const FolderForecast forecast = pathForecast(pathFolder(path));
  if (rule.dryRun && !forecast.exists)
    return fail(forecast.error != 0 ? forecast.error : ENOENT, old);
  const int error = cannotMake(pathLast(path), forecast);
  return error != 0 ? fail(error, old) : fated(Fate::MAKE, old);
}

Verdict decideReport(const std::string &path, const OutputRule &rule) {
  const PathStatus old = hostPathStatus(path);
  if (!old.exists)
    return old.missing ? decideNewReport(path, rule, old) : fail(old.error, old);
  // A report on the file of standard output or standard error is written through that descriptor,
  // after what the console holds: replaced, the file would take the console's later lines away.
  for (const int stream : {1, 2}) {
    if (pathSameFile(hostDescriptorStatus(stream).identity, old.identity)) {
      Verdict verdict = fated(Fate::STREAM, old);
      verdict.stream = stream;
      return verdict;
    }
  }
  if (old.directory || (old.regular && !old.ownerWritable))
    return refuse(Refusal::READ_ONLY, old);
  if (rule.sources != nullptr && rule.sources->contains(old.identity))
    return refuse(Refusal::SAME_FILE, old);
  if (old.special)
    return fated(Fate::IN_PLACE, old);
  const int error = hostWriteDenied(pathFolder(path));
  return error != 0 ? fail(error, old) : fated(Fate::REPLACE, old);
}

Verdict decideSingle(const std::string &path, const OutputRule &rule) {
  const PathStatus old = hostPathStatus(path);
  if (!old.exists)
    return fated(Fate::IN_PLACE, old); // made where it is; an open that fails says why
  if (old.directory || !old.ownerWritable)
    return refuse(Refusal::READ_ONLY, old);
  if (rule.sources != nullptr && rule.sources->contains(old.identity))
    return refuse(Refusal::SAME_FILE, old);
  return fated(Fate::ASK, old);
}

} // namespace

Verdict outputDecide(const std::string &path, const OutputRule &rule) {
  switch (rule.use) {
  case OutputUse::SINGLE:
    return decideSingle(path, rule);
  case OutputUse::SCRIPT:
    return decideScript(path, rule);
  case OutputUse::REPORT:
    break;
  }
  return decideReport(path, rule);
}

bool operator<(const Place &a, const Place &b) {
  return std::tie(a.folder.device, a.folder.index, a.rest) < std::tie(b.folder.device, b.folder.index, b.rest);
}

bool operator==(const Place &a, const Place &b) {
  return a.folder.known == b.folder.known && a.folder.device == b.folder.device && a.folder.index == b.folder.index &&
         a.rest == b.rest;
}

Place outputPlace(std::string_view path, const FolderForecast &forecast) {
  return {forecast.base, forecast.rest + pathKey(pathLast(path))};
}

UsageError outputCheckReports(const Options &options, const IdentitySet &sources, const std::vector<Place> &scripts) {
  Place places[2];
  const std::string *names[2] = {&options.reportPath, &options.sarifPath};
  for (int i = 0; i < 2; ++i) {
    const std::string &name = *names[i];
    if (name.empty())
      continue;
    if (sources.contains(hostPathStatus(name).identity))
      return {msg::reportIsSource, name};
    const std::string path = outputReportPath(name);
    places[i] = outputPlace(path, pathForecast(pathFolder(path)));
    if (std::binary_search(scripts.begin(), scripts.end(), places[i]))
      return {msg::reportIsScript, name};
  }
  if (!options.reportPath.empty() && !options.sarifPath.empty() &&
      (places[0] == places[1] ||
       pathSameFile(hostPathStatus(options.reportPath).identity, hostPathStatus(options.sarifPath).identity)))
    return {msg::reportsOnOneFile, options.sarifPath};
  return {};
}

std::string outputReportPath(const std::string &name) {
  // A special file is opened by its name, which may be a link the system makes (/dev/stdout) and
  // no path leads to.
  return hostPathStatus(name).special ? name : pathFollowLinks(name);
}

qav2tuz_map_outcome outputRefusalOutcome(Refusal refusal) {
  switch (refusal) {
  case Refusal::EXISTS:
    return QAV2TUZ_MAP_REFUSED_EXISTS;
  case Refusal::LINK:
    return QAV2TUZ_MAP_REFUSED_LINK;
  case Refusal::SAME_FILE:
    return QAV2TUZ_MAP_REFUSED_SAME_FILE;
  case Refusal::COLLISION:
    return QAV2TUZ_MAP_REFUSED_COLLISION;
  case Refusal::NONE:
  case Refusal::READ_ONLY:
  case Refusal::NOT_REGULAR:
    break;
  }
  return QAV2TUZ_MAP_REFUSED_READ_ONLY;
}
