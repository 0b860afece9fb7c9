#include "batch.h"

#include "qav2tuz/qav2tuz.h"

#include "console.h"
#include "host.h"
#include "outputs.h"
#include "plan.h"
#include "progress.h"
#include "replace.h"
#include "reports.h"
#include "texts.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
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
  State state = IDLE;
  std::size_t map = 0;
  int translated = 0;                                    // the handle holds its translation
  qav2tuz_map_outcome outcome = QAV2TUZ_MAP_NOT_OPENED;  // QAV2TUZ_MAP_TRANSLATED once its script is in place
  int error = 0;                                         // why it was not opened or not written
  int notRegular = 0;                                    // refused: a special file where its script goes
  qav2tuz_status status = QAV2TUZ_OK;                    // how the translation ended
  qav2tuz_script_state scriptState = QAV2TUZ_SCRIPT_NEW; // what became of the script in place
  int outOfMemory = 0;
};

// Where one map is translated and waits to be printed: a handle of its own, which holds the map's
// diagnostics, and its script under its temporary name.
struct Run;
struct Worker;
struct Slot {
  qav2tuz_translation *handle = nullptr;
  Replacement script;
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

// The output and read functions of a worker's translation allocate nothing.
int writeScript(void *user, const char *record, std::size_t length) {
  Slot &slot = *static_cast<Slot *>(user);
  if (stopping(slot) || replacementRefused(slot.script)) // a script that differs ends its translation
    return 1;
  sinkWrite(slot.script.sink, {record, length});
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

// Translates the slot's map into its temporary script and puts the script into place, or finds
// why it is not translated or not written.
void translateMap(Run &run, Slot &worker) {
  Job &job = worker.job;
  const MapPlan &map = run.plan.maps[job.map];
  try {
    if (map.collides) {
      job.outcome = QAV2TUZ_MAP_REFUSED_COLLISION;
      return;
    }
    if (map.notRegular) {
      job.error = hostNotRegular;
      return;
    }
    FileCloser source{hostOpenSource(map.source, map.searched, job.error)};
    if (source.fd < 0)
      return;
    const OutputVerdict verdict =
        map.folderIsNew ? OutputVerdict{}
                        : outputVerdict(map.script, {OutputUse::SCRIPT, run.options.force, &run.plan.sources});
    if (verdict.refusal != QAV2TUZ_MAP_TRANSLATED && !verdict.compare) {
      job.outcome = verdict.refusal;
      job.notRegular = verdict.notRegular;
      return;
    }
    // A script that cannot even be made is not translated. One compared with the file there is
    // made only once they differ; a dry run makes none, but looks whether one could be made.
    job.outcome = QAV2TUZ_MAP_NOT_WRITTEN;
    const bool dry = run.options.dryRun != 0;
    int opened = 0;
    if (verdict.compare)
      opened = replacementCompare(worker.script, map.script, verdict.old,
                                  verdict.refusal != QAV2TUZ_MAP_TRANSLATED ? OnDifference::REFUSE
                                  : dry                                     ? OnDifference::DISCARD
                                                                            : OnDifference::REPLACE);
    else if (dry)
      opened = replacementDiscard(worker.script, map.script);
    else
      opened =
          replacementOpen(worker.script, map.script, verdict.replaces && verdict.old.regular ? &verdict.old : nullptr);
    if (!opened) {
      job.error = worker.script.error;
      return;
    }
    job.translated = 1;
    worker.sourceFd = source.fd;
    worker.sourceRegular = hostRegularSize(source.fd, worker.sourceSize);
    worker.sourceRead = 0;
    job.status = qav2tuz_translate_reader(worker.handle, map.source.c_str(), readSource, &worker);
    worker.sourceFd = -1;
    // A whole script goes into place at once, here on the worker's thread: what the run prints
    // follows the order of the maps, the files need none. A script that memory or an interruption
    // cut short is not one, and stays out. Where another run put a script in place first, that one
    // stays, and this map is refused as if the script had been there from the start.
    const bool whole = (job.status == QAV2TUZ_OK || job.status == QAV2TUZ_STOPPED) && !stopping(worker);
    const int closed = whole && replacementClose(worker.script);
    if (replacementRefused(worker.script)) { // it differs from the file there, which stays
      replacementAbandon(worker.script);
      job.outcome = verdict.refusal;
      job.translated = 0;
    } else if (!whole) {
      replacementAbandon(worker.script);
    } else if (!closed || !replacementCommit(worker.script, verdict.replaces)) {
      job.error = worker.script.error;
      if (job.error == EEXIST) {
        job.outcome = QAV2TUZ_MAP_REFUSED_EXISTS;
        job.translated = 0;
      }
    } else {
      job.outcome = QAV2TUZ_MAP_TRANSLATED;
      job.scriptState = replacementUnchanged(worker.script) ? QAV2TUZ_SCRIPT_UNCHANGED
                        : verdict.replaces                  ? QAV2TUZ_SCRIPT_REPLACED
                                                            : QAV2TUZ_SCRIPT_NEW;
    }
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

// Ends the run's threads and removes what they leave, however the run ends.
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

// The line of a map that is not translated: the first %s is its source, the second its script or
// the reason.
std::string_view refusalText(const Job &job) {
  switch (job.outcome) {
  case QAV2TUZ_MAP_REFUSED_EXISTS:
    return msg::refusedExists;
  case QAV2TUZ_MAP_REFUSED_READ_ONLY:
    return job.notRegular ? msg::refusedNotRegular : msg::refusedReadOnly;
  case QAV2TUZ_MAP_REFUSED_SAME_FILE:
    return msg::refusedSameFile;
  case QAV2TUZ_MAP_REFUSED_COLLISION:
    return msg::refusedCollision;
  default:
    return msg::unableToOpenBecause;
  }
}

// Prints what became of one map and feeds the report; answers 1 when the map was translated to its
// end and its script written.
int printMap(Run &run, Slot &worker, qav2tuz_report *report, std::vector<char> &line, Sink &console,
             Progress &progress) {
  const Job &job = worker.job;
  const MapPlan &map = run.plan.maps[job.map];
  if (job.outOfMemory || (job.translated && job.status == QAV2TUZ_NO_MEMORY))
    throw std::bad_alloc();
  reportCheck(qav2tuz_report_begin_map(report, map.source.c_str(), map.script.c_str()));
  const bool failed = job.outcome == QAV2TUZ_MAP_NOT_OPENED || job.outcome == QAV2TUZ_MAP_NOT_WRITTEN;
  const std::string reason = failed ? consoleReason(job.error) : std::string();
  if (failed)
    reportCheck(qav2tuz_report_set_reason(report, reason.c_str()));
  if (!job.translated) {
    progressMakeRoom(progress);
    if (job.outcome == QAV2TUZ_MAP_NOT_OPENED)
      consoleSay(console, msg::unableToOpenBecause, {map.source, reason});
    else if (job.outcome == QAV2TUZ_MAP_NOT_WRITTEN)
      consoleSay(console, msg::unableToOpenBecause, {map.script, reason});
    else
      consoleSay(console, refusalText(job), {map.source, map.script});
    reportCheck(qav2tuz_report_end_map(report, nullptr, job.outcome));
    return 0;
  }
  const std::size_t count = qav2tuz_get_diagnostic_count(worker.handle);
  for (std::size_t i = 0; i < count; ++i) {
    const qav2tuz_diagnostic *diagnostic = qav2tuz_get_diagnostic(worker.handle, i);
    if (!run.options.quiet || diagnostic->severity != QAV2TUZ_WARNING) {
      progressMakeRoom(progress);
      sinkWrite(console, consoleDiagnosticLine(diagnostic, line));
    }
    reportCheck(qav2tuz_report_add_diagnostic(report, diagnostic));
  }
  const int written = job.outcome == QAV2TUZ_MAP_TRANSLATED;
  if (!written) {
    progressMakeRoom(progress);
    consoleSay(console, msg::unableToWriteBecause, {map.script, reason});
  } else {
    reportCheck(qav2tuz_report_set_script_state(report, job.scriptState));
  }
  replacementAbandon(worker.script);
  reportCheck(qav2tuz_report_end_map(report, worker.handle, job.outcome));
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
  {
    std::vector<std::string> scripts;
    scripts.reserve(plan.maps.size());
    for (const MapPlan &map : plan.maps)
      scripts.push_back(map.script);
    if (!reportPrepare(options, plan.sources, scripts, files, console))
      return exitFailure;
  }
  ReportPointer report = reportNew(options);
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
  {
    Run run(options, plan);
    const RunCloser closer{run};
    if (!plan.maps.empty()) {
      // The progress line stands from the start, whether or not the first map is done by the
      // time the printing is at it.
      showProgress(run, 0, progress);
      startWorkers(run, threadCount(options, plan.maps.size()));
    }
    std::vector<char> line(256);
    for (std::size_t index = 0; index < plan.maps.size(); ++index) {
      Slot *worker = waitFor(run, index, progress);
      if (worker == nullptr)
        return interruptedRun(console, progress);
      if (!printMap(run, *worker, report.get(), line, console, progress))
        result = exitFailure;
      if (run.running > 0)
        release(run, *worker);
      if (progressWantsFlush(progress))
        sinkFlush(console); // the lines stand on the terminal before the progress line comes back
    }
  }
  progressClear(progress);
  reportSummary(report.get(), console);
  if (!reportWriteFiles(report.get(), files, console))
    result = exitFailure;
  if (hostInterrupted())
    return interruptedRun(console, progress);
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
