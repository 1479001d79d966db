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

void INPUT_PACER::AddKey(const EFI_KEY_DATA& key) { steps_.push_back({STEP::KEY, key, {}, {}}); }

void INPUT_PACER::AddWait() { steps_.push_back({STEP::WAIT, {}, {}, {}}); }

void INPUT_PACER::AddAction(std::function<void()> action) {
  steps_.push_back({STEP::ACTION, {}, std::move(action), {}});
}

bool INPUT_PACER::Advance() {
  bool progressed = false;
  while (!steps_.empty()) {
    STEP& step = steps_.front();
    if (step.kind == STEP::WAIT) {
      uint64_t polls = hooks_.key_polls();
      if (!step.reached_at_poll) step.reached_at_poll = polls;
      if (polls <= *step.reached_at_poll) break;
      // The image has looked and found nothing: what follows goes out from the next poll on.
      steps_.pop_front();
      break;
    }
    if (!hooks_.queue_empty()) break;
    // Taken off the queue before it runs: what it calls may poll the keyboard again.
    STEP taken = std::move(step);
    steps_.pop_front();
    progressed = true;
    if (taken.kind == STEP::ACTION) {
      taken.action();
      continue;
    }
    hooks_.deliver(taken.key);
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
  if (ns == UINT64_MAX) return -1;
  return int(std::min<uint64_t>((ns + 999'999) / 1'000'000, INT_MAX));
}

}  // namespace

KEYBOARD::KEYBOARD(COMMAND_HANDLER on_command, std::function<void()> before_block)
    : on_command_(std::move(on_command)),
      before_block_(std::move(before_block)),
      pacer_({KeyQueueEmpty, DeliverKey, KeyPolls}) {}

void KEYBOARD::Register() {
  AddInputSource({[this](uint64_t may_block_ns) { return Poll(may_block_ns); },
                  [this] { return Ended(); }});
}

bool KEYBOARD::Ended() const { return end_of_input_ && !decoder_.Pending() && pacer_.Empty(); }

bool KEYBOARD::Poll(uint64_t may_block_ns) {
  if (polling_) return false;
  polling_ = true;
  bool produced = pacer_.Advance();
  if (!end_of_input_ || decoder_.Pending()) {
    ReadInput(produced ? 0 : may_block_ns);
    if (!produced) produced = pacer_.Advance();
  }
  polling_ = false;
  return produced;
}

void KEYBOARD::ReadInput(uint64_t may_block_ns) {
  uint64_t wait_ns = end_of_input_ ? 0 : may_block_ns;
  if (decoder_.Pending()) {
    uint64_t waited = RealNowNs() - last_byte_ns_;
    wait_ns = std::min(wait_ns, waited < ESCAPE_TIMEOUT_NS ? ESCAPE_TIMEOUT_NS - waited : 0);
  }
  if (wait_ns > 0 && before_block_) before_block_();

  std::vector<DECODED_INPUT> inputs;
  for (int round = 0; round < READS_PER_POLL && !end_of_input_; ++round) {
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    int ready = poll(&input, 1, round == 0 ? PollTimeoutMs(wait_ns) : 0);
    if (ready <= 0) break;  // nothing (or a signal): look again at the next poll
    if (input.revents & POLLNVAL) {
      end_of_input_ = true;
      break;
    }
    char buffer[READ_CHUNK];
    ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) break;
    if (count <= 0) {
      end_of_input_ = true;
      break;
    }
    last_byte_ns_ = RealNowNs();
    decoder_.Feed(std::string_view(buffer, size_t(count)), &inputs);
  }
  if (decoder_.Pending() &&
      (end_of_input_ || RealNowNs() - last_byte_ns_ >= ESCAPE_TIMEOUT_NS))
    decoder_.Flush(&inputs);

  for (const DECODED_INPUT& input : inputs) {
    if (input.kind == DECODED_INPUT::KEY)
      pacer_.AddKey(input.key);
    else if (on_command_)
      on_command_(input.command);
  }
}

}  // namespace hostfw::console
