// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "batch.h"

#include "qav2tuz/qav2tuz.h"

#include "console.h"
#include "host.h"
#include "outputs.h"
#include "plan.h"
#include "progress.h"
#include "reports.h"
#include "spool.h"
#include "texts.h"
#include "writing.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// How often the printing thread looks for an interruption while it waits for a map.
constexpr auto interruptPoll = std::chrono::milliseconds(50);

// What a worker made of one map, for the printing thread.
struct Job {
  enum State { IDLE, WORKING, READY };
  enum Stage {
    NOT_OPENED, // its source could not be opened, for `error`
    NOT_BEGUN,  // its script was refused or could not be begun before it was translated: `result`
    TRANSLATED  // translated, its diagnostics kept, its script's fate in `result`
  };
  State state = IDLE;
  std::size_t map = 0;
  Stage stage = NOT_OPENED;
  int error = 0;                      // why it was not opened
  qav2tuz_status status = QAV2TUZ_OK; // how the translation ended
  Result result = Result::NEW;        // what became of its script
  Refusal refusal = Refusal::NONE;    // ... refused: why
  int writeError = 0;                 // ... not written: why
  std::size_t other = 0;              // ... refused for a collision: the other map
  int outOfMemory = 0;
};

// Where one map is translated and waits to be printed: a handle of its own, the map's diagnostics
// as records, and its script being written.
struct Run;
struct Worker;
struct Slot {
  qav2tuz_translation *handle = nullptr;
  Output script;
  Spool diagnostics; // each a record: its size, the diagnostic, and its message
  Job job;
  int sourceFd = -1;
  int sourceRegular = 0; // a regular file, of sourceSize bytes
  std::uint64_t sourceSize = 0;
  std::uint64_t sourceRead = 0;
  Run *run = nullptr;
  Worker *owner = nullptr;
  Progress *progress = nullptr; // the progress line, when the map is translated on the printing thread
  ~Slot() { qav2tuz_free(handle); }
};

// How many maps a worker may have translated and not yet printed: it goes on with the next map
// while the printing thread takes the ones before, and rests only when all of them wait.
constexpr std::size_t slotsPerWorker = 4;

// A thread that translates maps one after another and puts each script in place.
struct Worker {
  std::vector<std::unique_ptr<Slot>> slots;
  bool resting = false;             // waiting for a slot to be printed
  std::condition_variable released; // a slot of its has been printed, or the run stops
  std::thread thread;
};

// What the progress line shows of a map that is being read: no size known yet.
constexpr unsigned char percentUnknown = 255;

struct Run {
  Run(const Options &options_, const Plan &plan_)
      : options(options_), plan(plan_), done(plan_.maps.size()),
        percent(new std::atomic<unsigned char>[plan_.maps.size()]) {
    for (std::size_t i = 0; i < plan_.maps.size(); ++i)
      percent[i].store(percentUnknown, std::memory_order_relaxed);
  }
  const Options &options;
  const Plan &plan;
  RunFiles files;
  std::mutex mutex;
  std::condition_variable ready;                         // the map that the printing thread waits for is translated
  std::size_t taken = 0;                                 // the maps handed to workers, in order
  std::size_t waitingFor = 0;                            // the map that the printing thread waits for
  std::vector<Slot *> done;                              // each map's slot once it is translated, until it is printed
  std::unique_ptr<std::atomic<unsigned char>[]> percent; // how much of each map has been read
  std::atomic<int> stop{0};
  std::vector<std::unique_ptr<Worker>> workers;
  std::size_t running = 0; // the workers with a thread
};

bool stopping(const Slot &slot) { return slot.run->stop.load(std::memory_order_relaxed) || hostInterrupted(); }

// The output, read and diagnostic functions of a worker's translation allocate nothing but what a
// diagnostic record needs, and throw nothing through the library.
int writeScript(void *user, const char *record, std::size_t length) {
  Slot &slot = *static_cast<Slot *>(user);
  if (stopping(slot))
    return 1;
  sinkWrite(slot.script.sink, {record, length});
  return 0;
}

// A diagnostic record: its size, then the diagnostic as the library handed it out (its pointers
// made again when it is read), then its message and the text of its line.
int keepDiagnostic(void *user, const qav2tuz_diagnostic *diagnostic) {
  Slot &slot = *static_cast<Slot *>(user);
  const std::uint64_t size = sizeof *diagnostic + diagnostic->message_length + diagnostic->line_text_length;
  try {
    spoolAppend(slot.diagnostics, &size, sizeof size);
    spoolAppend(slot.diagnostics, diagnostic, sizeof *diagnostic);
    spoolAppend(slot.diagnostics, diagnostic->message, diagnostic->message_length);
    spoolAppend(slot.diagnostics, diagnostic->line_text, diagnostic->line_text_length);
  } catch (const std::bad_alloc &) {
    slot.job.outOfMemory = 1;
    return 1;
  }
  return 0;
}

// Shows the progress line as the map that is waited for is read.
void showProgress(Run &run, std::size_t index, Progress &progress) {
  progressShow(progress, index, run.plan.maps.size(), run.percent[index].load(std::memory_order_relaxed),
               run.plan.maps[index].source);
}

int readSource(void *user, void *buffer, std::size_t size, std::size_t *count) {
  Slot &slot = *static_cast<Slot *>(user);
  if (stopping(slot))
    return 1;
  const long got = slot.sourceRegular ? hostRead(slot.sourceFd, static_cast<unsigned char *>(buffer), size)
                                      : hostReadSource(slot.sourceFd, static_cast<unsigned char *>(buffer), size);
  if (got < 0)
    return 1;
  *count = static_cast<std::size_t>(got);
  slot.sourceRead += static_cast<std::size_t>(got);
  if (slot.sourceRegular && slot.sourceSize > 0) {
    const std::uint64_t part = slot.sourceRead >= slot.sourceSize ? 100 : slot.sourceRead * 100 / slot.sourceSize;
    slot.run->percent[slot.job.map].store(static_cast<unsigned char>(part), std::memory_order_relaxed);
  }
  if (slot.progress != nullptr)
    showProgress(*slot.run, slot.job.map, *slot.progress);
  return 0;
}

struct FileCloser {
  int fd = -1;
  ~FileCloser() {
    if (fd >= 0)
      hostClose(fd);
  }
};

// Ends a job whose script went nowhere before its map was translated.
void notBegun(Job &job, Result result, Refusal refusal, int error, std::size_t other = 0) {
  job.stage = Job::NOT_BEGUN;
  job.result = result;
  job.refusal = refusal;
  job.writeError = error;
  job.other = other;
}

// Translates the slot's map as the verdict on its script says: refused or failed before a byte
// is read, or translated into what carries the verdict out, and put into place.
void translateMap(Run &run, Slot &slot) {
  Job &job = slot.job;
  const MapPlan &map = run.plan.maps[job.map];
  spoolClear(slot.diagnostics);
  try {
    if (map.collides)
      return notBegun(job, Result::REFUSED, Refusal::COLLISION, 0, map.other);
    if (map.notRegular) {
      job.error = hostNotRegular;
      return;
    }
    FileCloser source{hostOpenSource(map.source, map.searched, job.error)};
    if (source.fd < 0)
      return;
    const Options &options = run.options;
    const Verdict verdict = outputDecide(map.script, {OutputUse::SCRIPT, options.force, options.dryRun,
                                                      &run.plan.sources, &run.plan.folders[map.folder].forecast});
    switch (verdict.fate) {
    case Fate::REFUSE:
      return notBegun(job, Result::REFUSED, verdict.refusal, 0);
    case Fate::FAIL:
      return notBegun(job, Result::NOT_WRITTEN, Refusal::NONE, verdict.error);
    default: // MAKE, REPLACE and the comparisons: the map is translated
      break;
    }
    Output &script = slot.script;
    script.files = &run.files;
    script.map = job.map;
    if (!outputStart(script, map.script, verdict, OutputUse::SCRIPT, options.dryRun))
      return notBegun(job, script.result, script.refusal, script.error, script.otherMap);
    slot.sourceFd = source.fd;
    slot.sourceRegular = hostRegularSize(source.fd, slot.sourceSize);
    slot.sourceRead = 0;
    job.status = qav2tuz_translate_reader(slot.handle, map.source.c_str(), readSource, &slot);
    slot.sourceFd = -1;
    job.stage = Job::TRANSLATED;
    // A whole script goes into place at once, here on the worker's thread: what the run prints
    // follows the order of the maps, the files need none. A script that memory or an interruption
    // cut short is not one, and stays out.
    const bool whole = (job.status == QAV2TUZ_OK || job.status == QAV2TUZ_STOPPED) && !stopping(slot);
    job.result = outputFinish(script, whole, job.status == QAV2TUZ_STOPPED);
    job.refusal = script.refusal;
    job.writeError = script.error;
    job.other = script.otherMap;
  } catch (const std::bad_alloc &) {
    job.outOfMemory = 1;
  }
}

Slot *freeSlot(Worker &worker) {
  for (const std::unique_ptr<Slot> &slot : worker.slots)
    if (slot->job.state == Job::IDLE)
      return slot.get();
  return nullptr;
}

void work(Run &run, Worker &worker) {
  std::unique_lock<std::mutex> lock(run.mutex);
  for (;;) {
    Slot *slot = nullptr;
    while (!run.stop.load() && run.taken < run.plan.maps.size() && (slot = freeSlot(worker)) == nullptr) {
      worker.resting = true;
      worker.released.wait(lock);
      worker.resting = false;
    }
    if (slot == nullptr)
      return;
    slot->job = Job{};
    slot->job.map = run.taken++;
    slot->job.state = Job::WORKING;
    lock.unlock();
    translateMap(run, *slot);
    lock.lock();
    slot->job.state = Job::READY;
    run.done[slot->job.map] = slot;
    if (run.waitingFor == slot->job.map)
      run.ready.notify_one();
  }
}

// Ends the run's threads and removes what they leave, however the run ends: the temporary
// scripts, and the folders made that stand empty.
struct RunCloser {
  Run &run;
  ~RunCloser() {
    {
      const std::lock_guard<std::mutex> lock(run.mutex);
      run.stop.store(1);
    }
    for (const std::unique_ptr<Worker> &worker : run.workers)
      worker->released.notify_one();
    for (const std::unique_ptr<Worker> &worker : run.workers)
      if (worker->thread.joinable())
        worker->thread.join();
    run.workers.clear(); // each worker's temporary script goes with it
    outputRemoveEmptyFolders(run.files);
  }
};

// Makes `count` workers; with more than one, each on a thread of its own. (With one, or when no
// thread can start, the printing thread translates each map itself.)
void startWorkers(Run &run, std::size_t count) {
  run.workers.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto worker = std::make_unique<Worker>();
    for (std::size_t k = 0; k < (count > 1 ? slotsPerWorker : 1); ++k) {
      auto slot = std::make_unique<Slot>();
      slot->handle = qav2tuz_new();
      if (slot->handle == nullptr)
        throw std::bad_alloc();
      qav2tuz_set_script_fn(slot->handle, writeScript, slot.get());
      qav2tuz_set_diagnostic_fn(slot->handle, keepDiagnostic, slot.get());
      slot->run = &run;
      slot->owner = worker.get();
      sinkStart(slot->script.sink, -1);
      worker->slots.push_back(std::move(slot));
    }
    run.workers.push_back(std::move(worker));
  }
  if (count < 2)
    return;
  for (const std::unique_ptr<Worker> &worker : run.workers) {
    try {
      worker->thread = std::thread(work, std::ref(run), std::ref(*worker));
    } catch (const std::system_error &) {
      break; // the threads that started do the work; with none, the printing thread does it
    }
    ++run.running;
  }
}

// The slot that holds map `index` once it is translated; nullptr once an interruption is caught.
Slot *waitFor(Run &run, std::size_t index, Progress &progress) {
  if (run.running == 0) { // no thread of its own: the map is translated here
    Slot &slot = *run.workers.front()->slots.front();
    slot.job = Job{};
    slot.job.map = index;
    slot.progress = &progress;
    showProgress(run, index, progress);
    translateMap(run, slot);
    return hostInterrupted() ? nullptr : &slot;
  }
  std::unique_lock<std::mutex> lock(run.mutex);
  for (;;) {
    if (hostInterrupted())
      return nullptr;
    if (run.done[index] != nullptr)
      return run.done[index];
    lock.unlock();
    showProgress(run, index, progress);
    lock.lock();
    run.waitingFor = index;
    if (run.done[index] == nullptr)
      run.ready.wait_for(lock, interruptPoll);
  }
}

void release(Run &run, Slot &slot) {
  const std::lock_guard<std::mutex> lock(run.mutex);
  run.done[slot.job.map] = nullptr;
  slot.job.state = Job::IDLE;
  if (slot.owner->resting)
    slot.owner->released.notify_one();
}

// The line of a map refused: its source, the other map's for a collision, and its script.
std::string_view refusalText(Refusal refusal) {
  switch (refusal) {
  case Refusal::EXISTS:
    return msg::refusedExists;
  case Refusal::LINK:
    return msg::refusedLink;
  case Refusal::READ_ONLY:
    return msg::refusedReadOnly;
  case Refusal::NOT_REGULAR:
    return msg::refusedNotRegular;
  case Refusal::SAME_FILE:
    return msg::refusedSameFile;
  case Refusal::COLLISION:
  case Refusal::NONE:
    break;
  }
  return msg::refusedCollision;
}

// What the printing thread keeps from map to map.
struct Printer {
  Run &run;
  qav2tuz_report *report;
  Sink &console;
  Progress &progress;
  std::vector<char> line;
  std::vector<char> texts;   // a kept diagnostic's message, a NUL, and the text of its line
  SpoolReader reader;        // its block kept from map to map
  std::size_t differing = 0; // the maps refused for a script there that differs
};

// Prints the kept diagnostics of a translated map and hands them to the report.
void printDiagnostics(Printer &printer, Slot &slot, const std::string &source) {
  const std::string shown = consoleName(source);
  const bool quiet = printer.run.options.quiet != 0;
  SpoolReader &reader = printer.reader;
  spoolStartReading(reader, slot.diagnostics);
  std::uint64_t size = 0;
  while (spoolTake(reader, &size, sizeof size)) {
    qav2tuz_diagnostic diagnostic{};
    if (!spoolTake(reader, &diagnostic, sizeof diagnostic))
      throw std::bad_alloc(); // the run's own temporary file could not be read back
    // The message, a NUL after it, then the line's text.
    const std::size_t length = diagnostic.message_length;
    const std::size_t bytes = static_cast<std::size_t>(size - sizeof diagnostic);
    std::vector<char> &texts = printer.texts;
    texts.resize(bytes + 1);
    if (bytes < length || !spoolTake(reader, texts.data(), length) ||
        !spoolTake(reader, texts.data() + length + 1, bytes - length))
      throw std::bad_alloc();
    texts[length] = '\0';
    const std::ptrdiff_t subject = diagnostic.subject_length > 0 ? diagnostic.subject - diagnostic.message : 0;
    diagnostic.message = texts.data();
    diagnostic.subject = diagnostic.subject_length > 0 ? texts.data() + subject : nullptr;
    diagnostic.line_text = texts.data() + length + 1;
    diagnostic.source_name = source.c_str();
    if (!quiet || diagnostic.severity != QAV2TUZ_WARNING) {
      progressMakeRoom(printer.progress);
      sinkWrite(printer.console, consoleBatchDiagnosticLine(&diagnostic, printer.line, shown));
    }
    reportCheck(qav2tuz_report_add_diagnostic(printer.report, &diagnostic));
  }
}

qav2tuz_script_state stateOf(Result result) {
  switch (result) {
  case Result::REPLACED:
    return QAV2TUZ_SCRIPT_REPLACED;
  case Result::UNCHANGED:
    return QAV2TUZ_SCRIPT_UNCHANGED;
  case Result::KEPT:
    return QAV2TUZ_SCRIPT_KEPT;
  default:
    return QAV2TUZ_SCRIPT_NEW;
  }
}

// Prints the line of a map whose script was refused, and ends it in the report.
void printRefusal(Printer &printer, const Job &job, const MapPlan &map) {
  const std::string source = consoleName(map.source);
  const std::string script = consoleName(map.script);
  progressMakeRoom(printer.progress);
  if (job.refusal == Refusal::COLLISION) {
    const std::string &other = printer.run.plan.maps[job.other].source;
    consoleSay(printer.console, msg::refusedCollision, {source, script, consoleName(other)});
  } else {
    consoleSay(printer.console, refusalText(job.refusal), {source, script});
  }
  printer.differing += job.refusal == Refusal::EXISTS;
  reportCheck(qav2tuz_report_end_map(printer.report, nullptr, outputRefusalOutcome(job.refusal)));
}

// Prints what became of one map and feeds the report; answers 1 when the map was translated to its
// end and its script written.
int printMap(Printer &printer, Slot &slot) {
  const Job &job = slot.job;
  const MapPlan &map = printer.run.plan.maps[job.map];
  if (job.outOfMemory || (job.stage == Job::TRANSLATED && job.status == QAV2TUZ_NO_MEMORY))
    throw std::bad_alloc();
  qav2tuz_report *report = printer.report;
  reportCheck(qav2tuz_report_begin_map(report, map.source.c_str(), map.script.c_str()));
  reportCheck(qav2tuz_report_set_map_name(report, map.name.c_str()));
  if (job.stage == Job::NOT_OPENED) {
    const std::string reason = consoleReason(job.error);
    progressMakeRoom(printer.progress);
    consoleSay(printer.console, msg::unableToOpenBecause, {consoleName(map.source), reason});
    reportCheck(qav2tuz_report_set_reason(report, reason.c_str()));
    reportCheck(qav2tuz_report_end_map(report, nullptr, QAV2TUZ_MAP_NOT_OPENED));
    return 0;
  }
  // A map refused once its script was found to differ shows its refusal alone: its translation
  // was not put in place.
  if (job.result == Result::REFUSED) {
    printRefusal(printer, job, map);
    return 0;
  }
  const std::string reason = job.result == Result::NOT_WRITTEN ? consoleReason(job.writeError) : std::string();
  if (job.stage == Job::NOT_BEGUN) { // its script could not even be begun
    progressMakeRoom(printer.progress);
    consoleSay(printer.console, msg::unableToOpenBecause, {consoleName(map.script), reason});
    reportCheck(qav2tuz_report_set_reason(report, reason.c_str()));
    reportCheck(qav2tuz_report_end_map(report, nullptr, QAV2TUZ_MAP_NOT_WRITTEN));
    return 0;
  }
  printDiagnostics(printer, slot, map.source);
  const int written = job.result != Result::NOT_WRITTEN;
  if (!written) {
    progressMakeRoom(printer.progress);
    consoleSay(printer.console, msg::unableToWriteBecause, {consoleName(map.script), reason});
    reportCheck(qav2tuz_report_set_reason(report, reason.c_str()));
  } else {
    reportCheck(qav2tuz_report_set_script_state(report, stateOf(job.result)));
  }
  reportCheck(qav2tuz_report_end_map(report, slot.handle, written ? QAV2TUZ_MAP_TRANSLATED : QAV2TUZ_MAP_NOT_WRITTEN));
  return written && job.status == QAV2TUZ_OK;
}

std::size_t threadCount(const Options &options, std::size_t maps) {
  std::size_t count = options.jobs;
  if (count == 0)
    count = std::thread::hardware_concurrency();
  if (count == 0)
    count = 1;
  if (count > maxJobs)
    count = maxJobs;
  return count < maps ? count : maps;
}

// Ends a run that an interruption stopped: what was printed stands, nothing else is written.
int interruptedRun(Sink &console, Progress &progress) {
  progressClear(progress);
  consoleSayError(console, msg::interrupted);
  return exitFailure;
}

int runMaps(const Options &options, Sink &console, Progress &progress) {
  hostNewFilePermissions(); // asked once before any thread runs: asking sets the process's mask
  hostCatchInterrupts();
  progressStart(progress);
  Plan plan;
  planMaps(options, plan, console);
  if (hostInterrupted())
    return interruptedRun(console, progress);
  ReportFiles files;
  if (!reportPrepare(options, plan.sources, plan.places, files, console))
    return exitFailure;
  std::vector<Place>().swap(plan.places); // the scripts' places served the reports' checks alone
  ReportPointer report = reportNew(options, files);
  if (!reportReadBaseline(report.get(), options, console))
    return exitFailure;
  if (options.dryRun)
    reportCheck(qav2tuz_report_set_dry_run(report.get()));
  for (const UnreadFolder &folder : plan.unread)
    reportCheck(
        qav2tuz_report_add_unread_folder(report.get(), folder.path.c_str(), consoleReason(folder.error).c_str()));
  int result = plan.unread.empty() ? exitSuccess : exitFailure;
  if (plan.maps.empty()) {
    consoleSay(console, msg::noMapFound);
    reportCheck(qav2tuz_report_set_run_failed(report.get()));
    result = exitFailure;
  }
  std::size_t differing = 0;
  {
    Run run(options, plan);
    const RunCloser closer{run};
    if (!plan.maps.empty()) {
      // The progress line stands from the start, whether or not the first map is done by the
      // time the printing is at it.
      showProgress(run, 0, progress);
      startWorkers(run, threadCount(options, plan.maps.size()));
    }
    Printer printer{run, report.get(), console, progress, std::vector<char>(256), {}, {}, 0};
    for (std::size_t index = 0; index < plan.maps.size(); ++index) {
      Slot *slot = waitFor(run, index, progress);
      if (slot == nullptr)
        return interruptedRun(console, progress);
      if (!printMap(printer, *slot))
        result = exitFailure;
      spoolClear(slot->diagnostics);
      if (run.running > 0)
        release(run, *slot);
      if (progressWantsFlush(progress))
        sinkFlush(console); // the lines stand on the terminal before the progress line comes back
    }
    differing = printer.differing;
  }
  progressClear(progress);
  reportSummary(report.get(), console);
  if (differing > 0 && !options.force)
    consoleSay(console, differing == 1 ? msg::forceReplacesOne : msg::forceReplacesMany, {std::to_string(differing)});
  if (!reportWriteFiles(report.get(), files, console))
    result = exitFailure;
  if (hostInterrupted())
    return interruptedRun(console, progress);
  if (reportNewSinceBaseline(report.get()) > 0) // the one way a warning changes the status
    result = exitFailure;
  return result;
}

} // namespace

int batchRun(const Options &options, Sink &console) {
  Progress progress;
  try {
    return runMaps(options, console, progress);
  } catch (const std::bad_alloc &) {
    progressClear(progress);
    throw;
  }
}
