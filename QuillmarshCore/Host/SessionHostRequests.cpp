// The session host's working half: reading clients' frames, answering each kind of request, and
// running every shell from its start to its exit (output to subscribers and into the replay,
// terminal modes, the exit report).
#include "Platform/Descriptors.h"
#include "Platform/Json.h"
#include "QuillmarshCore/Host/PtyProcess.h"
#include "QuillmarshCore/Host/SessionHostCore.h"

#include <algorithm>
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Bytes taken from a client socket or a terminal in one read: the stack buffers of read and
// readOutput have this size, and the per-turn byte budget is four of them, 256 KiB.
constexpr size_t readChunk = 65536;
// A client that leaves more than this unread is dropped rather than let the host's memory grow.
constexpr size_t maxUnsent = 16 * 1024 * 1024;
// Input waiting for a program that does not read is bounded alike; beyond it input is refused.
constexpr size_t maxUnwrittenInput = 16 * 1024 * 1024;
// What one client may have read and handled per turn of the queue: a client that keeps its socket
// full then waits for the next turn while the other clients and terminals are served. Frames are
// counted as well as bytes, since a read of tiny frames holds thousands of them.
constexpr size_t readBudget = 4 * readChunk;
// After this many handled frames, read hands the client's remaining work to a queued turn, even
// when its byte budget is not spent.
constexpr int frameBudget = 64;
// The upper bound for both columns and rows of a terminal, applied on create and on resize through
// clampCells.
constexpr std::int64_t maxCells = 1000;

// Keeps a requested size within 1 to 1000: 0 or a negative count gives 1, and 5000 gives 1000, so
// the terminal never gets a zero or an unbounded dimension.
std::int64_t clampCells(std::int64_t value) { return std::clamp<std::int64_t>(value, 1, maxCells); }

// Turns a decoder failure into the words logged when the client is dropped; only an oversized
// frame carries its length.
std::string describe(const HostFrameDecoder::Failure& failure) {
    if (failure.kind == HostFrameDecoder::Failure::Case::frameTooLarge)
        return "frameTooLarge(" + std::to_string(failure.length) + ")";
    return "malformed";
}

}

// Serves one client for one turn by alternating two steps: handle every whole frame already
// decoded, then read one chunk from the socket. It stops when the socket would block, the
// connection ends or fails, the client is dropped, or a budget runs out. The byte budget is
// checked only before a read, so a turn makes at most four full reads. The frames completed by the
// last read are still handled, up to the frame budget.
void SessionHost::Core::read(const std::shared_ptr<Client>& client) {
    // While a turn of its own is queued, that turn serves the socket's readiness too.
    if (client->turnQueued) return;
    char bytes[readChunk];
    // Both budgets belong to this call; a turn queued by readNextTurn starts them afresh.
    size_t budget = readBudget;
    int frames = 0;
    while (!client->closing) {
        // Frames already received go first; the socket is read only once none is left whole.
        while (!client->closing) {
            std::optional<HostMessage> message;
            try {
                // A frame the decoder cannot accept drops the client at once, with nothing sent
                // back to it.
                message = client->decoder.next();
            } catch (const HostFrameDecoder::Failure& failure) {
                log("dropping a client: " + describe(failure));
                return drop(client);
            }
            // No whole frame is left in the decoder: fall through to reading the socket.
            if (!message) break;
            // Handling may drop this client, for example through back-pressure in send, and the
            // loop conditions then end the turn.
            handle(*message, client);
            // The rest may already be in the decoder, where no readiness of the socket announces it.
            if (++frames == frameBudget) return readNextTurn(client);
        }
        // An exhausted byte budget ends the turn with bytes possibly still unread in the socket.
        if (client->closing || budget == 0) return;
        ssize_t count = Descriptors::readSome(client->descriptor.get(), bytes, sizeof bytes);
        // Zero bytes is the peer's orderly close.
        if (count == 0) return drop(client);
        if (count < 0) {
            // The socket is drained for now, so wait for its next readiness; any other error drops
            // the client.
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            return drop(client);
        }
        // The min keeps the unsigned budget from wrapping: a read of 300 bytes with 100 left
        // leaves 0, not a huge number.
        budget -= std::min(budget, size_t(count));
        client->decoder.append(std::string_view(bytes, size_t(count)));
    }
}

// Schedules a fresh call of read behind everything already queued, so other clients and terminals
// are served first. Until then, turnQueued makes read ignore this client's socket readiness. The
// block holds the core and the client weakly, so a host or record gone by then is skipped. A
// client dropped meanwhile reads nothing, since read's loop stops on closing.
void SessionHost::Core::readNextTurn(const std::shared_ptr<Client>& client) {
    if (client->closing) return;
    client->turnQueued = true;
    std::weak_ptr<Core> weakCore = weak_from_this();
    std::weak_ptr<Client> weakClient = client;
    queue.async([weakCore, weakClient] {
        auto core = weakCore.lock();
        auto client = weakClient.lock();
        if (!core || !client) return;
        // Cleared before the call, or read would return at once.
        client->turnQueued = false;
        core->read(client);
    });
}

// Dispatches one decoded frame. hello and shutdown are accepted before a version is agreed.
// shutdown needs only some hello, even one that found no common version. Every other kind needs an
// agreed version. Attach and resize answer unknown-shell when the id matches no shell. Detach,
// input and kill of an unknown id are ignored without a reply.
void SessionHost::Core::handle(const HostMessage& message, const std::shared_ptr<Client>& client) {
    using Kind = HostMessage::Kind;
    auto kind = message.kind();
    if (!kind) return;  // a word this host does not know: ignored at every stage
    if (*kind == Kind::hello) return hello(message, client);
    if (*kind == Kind::shutdown) {
        if (client->greeted)
            beginStop("a client asked");
        else
            send(HostMessage::error(std::nullopt, "bad-request", "Say hello first."), client);
        return;
    }
    if (!client->version) {
        // The text tells apart a client that never said hello from one whose hello found no common
        // version.
        send(HostMessage::error(std::nullopt, "bad-request",
                                client->greeted ? "No protocol version in common." : "Say hello first."),
             client);
        return;
    }

    const auto& id = message.header.id;
    std::shared_ptr<Shell> shell;
    // A missing id and an unknown id both leave `shell` empty.
    if (id)
        if (auto found = shells.find(*id); found != shells.end()) shell = found->second;

    switch (*kind) {
    case Kind::create: create(message, client); break;
    case Kind::attach:
        if (shell)
            attach(shell, client);
        else
            send(HostMessage::error(id, "unknown-shell", "No such shell."), client);
        break;
    case Kind::detach:
        // Only stops this client's output; the shell keeps running and its replay keeps filling.
        // Removing a descriptor that was not subscribed does nothing.
        if (shell) shell->subscribers.erase(client->descriptor.get());
        break;
    case Kind::input:
        if (shell) write(message, *shell, client);
        break;
    case Kind::resize:
        if (shell)
            resize(message, *shell);
        else
            send(HostMessage::error(id, "unknown-shell", "No such shell."), client);
        break;
    case Kind::kill:
        if (!shell) break;
        // A live shell is hung up and marked so that exited erases its record once it is reaped; a
        // shell that has already ended is erased at once. Neither case sends a reply.
        if (shell->alive) {
            shell->forgetOnExit = true;
            hangUp(shell);
        } else {
            shells.erase(shell->id);
        }
        break;
    case Kind::list: {
        // Every shell is reported, live or ended, sorted by id because the unordered map keeps no
        // order.
        std::vector<HostShell> listed;
        for (const auto& [shellId, entry] : shells)
            listed.push_back(HostShell{.id = entry->id,
                                       .pid = entry->pid,
                                       .alive = entry->alive,
                                       .exitCode = entry->exitCode,
                                       .cols = entry->cols,
                                       .rows = entry->rows,
                                       .directory = entry->directory});
        std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        send(HostMessage(Kind::shells, std::nullopt, {}, [&](HostMessage::Header& header) { header.shells = listed; }),
             client);
        break;
    }
    default: break;  // the kinds only the host sends
    }
}

// Records the agreed version, or none when the two ranges share none, and answers with a welcome
// either way. The welcome carries the host's own range and process id. A failed agreement is also
// logged with both ranges. A later hello replaces the earlier result.
void SessionHost::Core::hello(const HostMessage& message, const std::shared_ptr<Client>& client) {
    auto range = HostProtocol::helloRange(message.header);
    client->version = HostProtocol::agree(range, options.versions);
    client->greeted = true;
    send(HostMessage::welcome(client->version, options.versions, ::getpid()), client);
    if (!client->version)
        log("a client speaking " + std::to_string(range.lower) + "..." + std::to_string(range.upper) +
            " connected; this host speaks " + std::to_string(options.versions.lower) + "..." +
            std::to_string(options.versions.upper));
}

void SessionHost::Core::send(const HostMessage& message, const std::shared_ptr<Client>& client) {
    // Nothing is encoded for a client that has been dropped.
    if (!client->closing) sendFrame({message.encoded()}, client);
}

// Applies back-pressure after queuing. The client is dropped when this frame leaves more than 16
// MiB pending or when its writer has failed.
void SessionHost::Core::sendFrame(std::initializer_list<std::string_view> parts,
                                  const std::shared_ptr<Client>& client) {
    if (client->closing) return;
    // The writer is none only once dropped, which the closing check above excludes.
    auto& writer = *client->writer;
    writer.write(parts);
    if (writer.failed() || writer.pending.size() > maxUnsent) drop(client);
}

void SessionHost::Core::sendToSubscribers(const HostMessage& message, const Shell& shell) {
    if (shell.subscribers.empty()) return;
    std::string frame = message.encoded();  // once for all of them
    // Sending may drop a client, which edits every shell's subscribers: walk a copy.
    std::vector<int> subscribers(shell.subscribers.begin(), shell.subscribers.end());
    for (int descriptor : subscribers)
        if (auto found = clients.find(descriptor); found != clients.end()) {
            auto client = found->second;  // a drop erases the map's entry while sendFrame still uses it
            sendFrame({frame}, client);
        }
}

// Sends output without copying the chunk into a message. Each subscriber gets three parts: the
// length prefix, the header encoded once at create, and the chunk itself. When HostFrame::fits
// rejects the sizes, the output falls back to an ordinary message built from a copy of the chunk.
void SessionHost::Core::sendOutput(const Shell& shell, std::string_view chunk) {
    if (shell.subscribers.empty()) return;
    if (!HostFrame::fits(shell.outputHeader.size(), chunk.size()))
        return sendToSubscribers(HostMessage::output(shell.id, std::string(chunk)), shell);
    auto prefix = HostFrame::prefix(shell.outputHeader.size(), chunk.size());
    std::string_view parts[] = {std::string_view(prefix.data(), prefix.size()), shell.outputHeader, chunk};
    // A client is dropped only after the walk, since a drop edits the subscribers.
    std::vector<std::shared_ptr<Client>> overfull;
    for (int descriptor : shell.subscribers) {
        auto found = clients.find(descriptor);
        // Clients already dropped are skipped.
        if (found == clients.end() || found->second->closing) continue;
        auto& writer = *found->second->writer;
        writer.write({parts[0], parts[1], parts[2]});
        // Applies the same rule as sendFrame, done by hand here so that the drops wait until the
        // walk over the subscribers has ended.
        if (writer.failed() || writer.pending.size() > maxUnsent) overfull.push_back(found->second);
    }
    for (const auto& client : overfull) drop(client);
}

// Input for a terminal that is already closed, or whose writer has failed, is discarded without a
// reply. Otherwise the payload is refused whole when it would bring the unwritten input past 16
// MiB. With 15 MiB pending, a 2 MiB payload is refused with input-full, while a 1 MiB payload is
// queued because exactly 16 MiB is allowed.
void SessionHost::Core::write(const HostMessage& message, Shell& shell, const std::shared_ptr<Client>& client) {
    if (!shell.writer || shell.writer->failed()) return;
    if (shell.writer->pending.size() + message.payload.size() > maxUnwrittenInput) {
        send(HostMessage::error(shell.id, "input-full",
                                "The program in this terminal isn't reading its input and 16 MiB are already "
                                "waiting for it, so this input wasn't sent."),
             client);
        return;
    }
    shell.writer->write({message.payload});
}

// Validates the request and spawns the program on a new pseudo-terminal. It then builds the shell
// record, starts watching output and exit, and answers created with the pid. Each failure answers
// with an error and leaves no record in shells.
void SessionHost::Core::create(const HostMessage& message, const std::shared_ptr<Client>& client) {
    const auto& header = message.header;
    if (!header.id || !header.executable || !header.directory) {
        send(HostMessage::error(header.id, "bad-request", "A shell needs an id, an executable and a directory."),
             client);
        return;
    }
    const std::string& id = *header.id;
    // An id stays taken after its program ends, until a kill erases the record.
    if (shells.contains(id)) {
        send(HostMessage::error(id, "exists", "That shell already exists."), client);
        return;
    }
    ShellCommand command{
        .executable = *header.executable,
        .argv0 = header.argv0.value_or(*header.executable),
        .arguments = header.arguments.value_or(std::vector<std::string>{}),
        .environment = header.environment.value_or(ShellCommand::Environment{}),
        .directory = *header.directory,
    };
    // Omitted sizes give 80 by 24; given sizes are clamped, so cols 0 becomes 1.
    std::int64_t cols = header.cols ? clampCells(*header.cols) : 80;
    std::int64_t rows = header.rows ? clampCells(*header.rows) : 24;

    PtyProcess::Started started;
    try {
        started = PtyProcess::spawn(command, cols, rows);
    } catch (const HostSocketError& error) {
        send(HostMessage::error(id, "spawn-failed", error.what()), client);
        return;
    }

    // A capacity of zero or less still gives a one-byte replay buffer.
    auto shell = std::make_shared<Shell>(std::max<std::int64_t>(options.bufferCapacity, 1));
    shell->id = id;
    shell->pid = started.pid;
    shell->directory = command.directory;
    // The output header depends only on the id, so it is encoded once here and reused by
    // sendOutput for every chunk.
    shell->outputHeader = Json::compact(HostMessage(HostMessage::Kind::output, id, {}).header.toJson());
    const int primary = started.primary.get();
    shell->primary = std::move(started.primary);
    // The writer gets the raw descriptor while `primary` owns it; closeTerminal releases the
    // writer before it closes `primary`.
    shell->writer = PendingWriter::make(primary, queue);
    shell->cols = cols;
    shell->rows = rows;

    std::weak_ptr<Core> weakCore = weak_from_this();
    std::weak_ptr<Shell> weakShell = shell;
    try {
        shell->source = std::make_unique<Dispatch::ReadSource>(queue, primary);
        shell->exitSource = std::make_unique<Dispatch::ProcessSource>(queue, started.pid);
    } catch (const std::exception& error) {
        // Without its sources the shell could never be read or reaped: end the program at once.
        shell->source.reset();
        shell->primary.reset();
        ::kill(-started.pid, SIGKILL);
        int status;
        // waitpid is retried on EINTR so that the child is always collected.
        while (::waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {}
        send(HostMessage::error(id, "spawn-failed", std::string("Couldn't watch the new program: ") + error.what()),
             client);
        return;
    }
    // Handlers hold the core and the shell weakly, so a shell erased from shells is no longer
    // served.
    shell->source->setEventHandler([weakCore, weakShell] {
        auto core = weakCore.lock();
        auto shell = weakShell.lock();
        if (core && shell) core->readOutput(shell);
    });
    shell->exitSource->setEventHandler([weakCore, weakShell] {
        auto core = weakCore.lock();
        auto shell = weakShell.lock();
        if (core && shell) core->exited(shell);
    });
    shells[id] = shell;
    // Activation comes last, after every field the handlers use has been set.
    shell->source->activate();
    shell->exitSource->activate();

    log("shell " + id + " started, pid " + std::to_string(shell->pid) + ", in " + shell->directory);
    // A new live shell keeps the host from idling.
    updateIdle();
    send(HostMessage(HostMessage::Kind::created, id, {}, [&](HostMessage::Header& header) { header.pid = shell->pid; }),
         client);
}

// Replies with the replay buffer's contents first and only then subscribes the client. Later
// output therefore follows the snapshot without overlap. When the buffer has lost its oldest
// bytes, the restore sequence of the current terminal modes is put in front of the data, since the
// lost bytes may have set those modes.
void SessionHost::Core::attach(const std::shared_ptr<Shell>& shell, const std::shared_ptr<Client>& client) {
    auto snapshot = shell->buffer.snapshot();
    std::string payload = snapshot.truncated ? shell->modes.restoreSequence() + snapshot.data : snapshot.data;
    send(HostMessage(HostMessage::Kind::attached, shell->id, std::move(payload),
                     [&](HostMessage::Header& header) {
                         header.pid = shell->pid;
                         header.alive = shell->alive;
                         header.exitCode = shell->exitCode;
                         header.cols = shell->cols;
                         header.rows = shell->rows;
                         header.truncated = snapshot.truncated;
                     }),
         client);
    // send may have dropped the client for back-pressure, and a dropped client is not subscribed;
    // a second attach by the same client adds no duplicate.
    if (!client->closing) shell->subscribers.insert(client->descriptor.get());
    // Every attach after a shell's first one nudges it, whether or not the same client attached
    // before.
    if (shell->attachedBefore) nudge(shell);
    shell->attachedBefore = true;
}

// A header without cols or rows keeps the current value. An unchanged size does nothing. After the
// terminal has closed, only the record changes.
void SessionHost::Core::resize(const HostMessage& message, Shell& shell) {
    std::int64_t cols = clampCells(message.header.cols.value_or(shell.cols));
    std::int64_t rows = clampCells(message.header.rows.value_or(shell.rows));
    if (cols == shell.cols && rows == shell.rows) return;
    shell.cols = cols;
    shell.rows = rows;
    if (shell.primary) PtyProcess::setSize(shell.primary.get(), cols, rows);
}

// A re-attached client draws a fresh screen; two size changes make full-screen programs redraw theirs.
void SessionHost::Core::nudge(const std::shared_ptr<Shell>& shell) {
    // A nudge in progress is not restarted, and ended shells and closed terminals are never
    // nudged.
    if (!shell->alive || !shell->primary || shell->nudging) return;
    shell->nudging = true;
    // Rows go one down, or one up when there are 2 or fewer, so the size always differs from the
    // recorded one: 24 rows become 23 for 60 ms, and 2 rows become 3.
    PtyProcess::setSize(shell->primary.get(), shell->cols, shell->rows <= 2 ? shell->rows + 1 : shell->rows - 1);
    std::weak_ptr<Shell> weakShell = shell;
    queue.asyncAfter(60ms, [weakShell] {
        auto shell = weakShell.lock();
        if (!shell) return;
        shell->nudging = false;
        // Restores the recorded size, which includes any resize received during the 60 ms.
        if (shell->primary) PtyProcess::setSize(shell->primary.get(), shell->cols, shell->rows);
    });
}

// Drains the terminal until it would block. Every chunk goes into the replay buffer, through the
// modes tracker, and out to subscribers, in that order. A read of zero, or an error other than
// EAGAIN, closes the terminal, which ends the loop.
void SessionHost::Core::readOutput(const std::shared_ptr<Shell>& shell) {
    char bytes[readChunk];
    while (shell->primary) {
        ssize_t count = Descriptors::readSome(shell->primary.get(), bytes, sizeof bytes);
        if (count > 0) {
            std::string_view chunk(bytes, size_t(count));
            shell->buffer.append(chunk);
            shell->modes.observe(chunk);
            sendOutput(*shell, chunk);
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // End of input, or EIO once every program has let go of the terminal.
        closeTerminal(*shell);
    }
}

// Runs when the exit is reported; the alive check turns any later report into nothing. The child
// is reaped first. Output still in the terminal is then read and the terminal closed, so
// subscribers receive all output before the exited frame.
void SessionHost::Core::exited(const std::shared_ptr<Shell>& shell) {
    if (!shell->alive) return;
    int status = 0;
    while (::waitpid(shell->pid, &status, 0) < 0 && errno == EINTR) {}
    readOutput(shell);
    closeTerminal(*shell);

    shell->alive = false;
    // Zero in the low seven bits of the status means a normal exit, and its code is kept.
    // Otherwise those bits hold the signal number, which is logged, and exitCode stays empty.
    if ((status & 0x7f) == 0)
        shell->exitCode = WEXITSTATUS(status);
    else
        shell->exitCode.reset();
    // Once the child is reaped, its exit source has nothing left to report.
    if (shell->exitSource) shell->exitSource->cancel();
    shell->exitSource.reset();

    log("shell " + shell->id + " ended, " +
        (shell->exitCode ? "code " + std::to_string(*shell->exitCode) : "by signal " + std::to_string(status & 0x7f)));
    sendToSubscribers(HostMessage(HostMessage::Kind::exited, shell->id, {},
                                  [&](HostMessage::Header& header) { header.exitCode = shell->exitCode; }),
                      *shell);
    // Only a killed shell is forgotten. One that ended on its own stays listed with its code until
    // a kill erases it.
    if (shell->forgetOnExit) shells.erase(shell->id);
    updateIdle();
}

// Does nothing for a terminal already closed. Otherwise it discards pending input, releases the
// writer and the read source, and closes the descriptor last, so nothing still watches or writes
// the closed descriptor.
void SessionHost::Core::closeTerminal(Shell& shell) {
    if (!shell.primary) return;
    if (shell.writer) shell.writer->pending.clear();
    shell.writer.reset();  // a retry it had scheduled holds it weakly and so does nothing
    if (shell.source) shell.source->cancel();
    shell.source.reset();
    shell.primary.reset();
}
