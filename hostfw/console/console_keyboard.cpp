// The keyboard: standard input read as typed bytes, decoded into keys and handed to the key
// queue at the pace the image takes them.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include "hostfw/console/console.h"

namespace hostfw::console {

// ---- Pacing ----------------------------------------------------------------------------------

void INPUT_PACER::AddKey(const EFI_KEY_DATA& key) { steps.push_back({STEP::KEY, key, {}, {}}); }

// A wait stores no poll count yet; Advance fills that in when the wait reaches the front.
void INPUT_PACER::AddWait() { steps.push_back({STEP::WAIT, {}, {}, {}}); }

void INPUT_PACER::AddAction(std::function<void()> action) {
  steps.push_back({STEP::ACTION, {}, std::move(action), {}});
}

// Delivers at most one key per call, after running the actions that come due before it. True means
// a key went out or an action ran; getting past a wait does not count by itself.
bool INPUT_PACER::Advance() {
  bool progressed = false;
  while (!steps.empty()) {
    STEP& step = steps.front();
    if (step.kind == STEP::WAIT) {
      uint64_t polls = hooks.key_polls();
      if (!step.reached_at_poll) step.reached_at_poll = polls;
      // The first visit only notes the count: a wait reached at poll 7 holds until the count is 8
      // or more.
      if (polls <= *step.reached_at_poll) break;
      // The image has looked and found nothing: what follows goes out from the next poll on.
      steps.pop_front();
      break;
    }
    // Actions are held back by an untaken key as well, so they keep their place among the keys
    // around them.
    if (!hooks.queue_empty()) break;
    // Taken off the queue before it runs: what it calls may poll the keyboard again.
    STEP taken = std::move(step);
    steps.pop_front();
    progressed = true;
    if (taken.kind == STEP::ACTION) {
      taken.action();
      continue;
    }
    hooks.deliver(taken.key);
    break;
  }
  return progressed;
}

// ---- Reading ---------------------------------------------------------------------------------

namespace {

constexpr size_t READ_CHUNK = 4096;
constexpr int READS_PER_POLL = 16;

uint64_t RealNowNs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

int PollTimeoutMs(uint64_t ns) {
  // UINT64_MAX means no limit, which poll() takes as -1. Other waits round up: 1 ns becomes 1 ms,
  // not 0, which would return at once and make the caller spin.
  if (ns == UINT64_MAX) return -1;
  return int(std::min<uint64_t>((ns + 999'999) / 1'000'000, INT_MAX));
}

}  // namespace

KEYBOARD::KEYBOARD(COMMAND_HANDLER on_command, std::function<void()> before_block)
    : on_command(std::move(on_command)),
      before_block(std::move(before_block)),
      pacer({KeyQueueEmpty, DeliverKey, KeyPolls}) {}

void KEYBOARD::Register() {
  AddInputSource({[this](uint64_t may_block_ns) { return Poll(may_block_ns); },
                  [this] { return Ended(); }});
}

// A closed input is not yet the end: half a sequence may still be held, and decoded keys may still
// be waiting their turn.
bool KEYBOARD::Ended() const { return end_of_input && !decoder.Pending() && pacer.Empty(); }

bool KEYBOARD::Poll(uint64_t may_block_ns) {
  // Actions, commands and before_block run inside this call; if one of them polls again, the
  // nested call does nothing.
  if (polling) return false;
  polling = true;
  bool produced = pacer.Advance();
  if (!end_of_input || decoder.Pending()) {
    // Once something has gone out the read must not sleep, but bytes already there are still
    // collected.
    ReadInput(produced ? 0 : may_block_ns);
    if (!produced) produced = pacer.Advance();
  }
  polling = false;
  return produced;
}

void KEYBOARD::ReadInput(uint64_t may_block_ns) {
  uint64_t wait_ns = end_of_input ? 0 : may_block_ns;
  if (decoder.Pending()) {
    uint64_t waited = RealNowNs() - last_byte_ns;
    // Held bytes cut the sleep short: with 10 ms of the escape timeout left and 50 ms allowed, it
    // waits 10.
    wait_ns = std::min(wait_ns, waited < ESCAPE_TIMEOUT_NS ? ESCAPE_TIMEOUT_NS - waited : 0);
  }
  if (wait_ns > 0 && before_block) before_block();

  std::vector<DECODED_INPUT> inputs;
  for (int round = 0; round < READS_PER_POLL && !end_of_input; ++round) {
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    // Only the first round may sleep; later rounds drain what is already there.
    int ready = poll(&input, 1, round == 0 ? PollTimeoutMs(wait_ns) : 0);
    if (ready <= 0) break;  // nothing (or a signal): look again at the next poll
    if (input.revents & POLLNVAL) {
      end_of_input = true;
      break;
    }
    char buffer[READ_CHUNK];
    ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) break;
    if (count <= 0) {
      end_of_input = true;
      break;
    }
    last_byte_ns = RealNowNs();
    decoder.Feed(std::string_view(buffer, size_t(count)), &inputs);
  }
  // poll() may have slept through the rest of the timeout, so the clock is read afresh. Flush
  // settles what is held, for example a lone ESC into the Escape key.
  if (decoder.Pending() &&
      (end_of_input || RealNowNs() - last_byte_ns >= ESCAPE_TIMEOUT_NS))
    decoder.Flush(&inputs);

  for (const DECODED_INPUT& input : inputs) {
    // Commands bypass the pacer and run now, even ahead of keys decoded before them that still
    // wait there.
    if (input.kind == DECODED_INPUT::KEY)
      pacer.AddKey(input.key);
    else if (on_command)
      on_command(input.command);
  }
}

}  // namespace hostfw::console
