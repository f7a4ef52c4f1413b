// What this process holds of its stores' read locks, for a reader that is
// stopped (Ctrl-Z) and for a long read that lets a waiting writer in.
//
// Every SQLite connection of the process counts here while it may hold a
// lock on its file: from just before a statement's first step to just
// after its reset, and for the whole of a transaction (sql_connection.cpp).
// A reading option that is sent SIGTSTP stops at once when nothing is
// held, and otherwise as soon as the last hold ends (its handler only sets
// a flag); SIGCONT lets it go on, and its next read takes the locks again.
#pragma once

namespace quill {

// A hold begins, or ends; the end of the last one is where a stop asked
// for meanwhile happens.
void read_hold_begun() noexcept;
void read_hold_ended() noexcept;
// How many holds are under way.
int read_holds_under_way() noexcept;

// From here on SIGTSTP stops the process only where it holds no store
// lock, as above. Nothing changes when SIGTSTP is not at its default action
// (the screens stop in their own way) or when this was done already.
void stop_only_between_reads();
// Whether a stop was asked for and waits for the holds to end.
bool stop_waits() noexcept;

// Whether another process waits to commit to the file open at fd (it holds
// SQLite's pending lock, which keeps new readers out until the readers
// already in have gone). fd must be a descriptor kept open for as long as
// the process uses the file.
bool writer_waits_on(int fd) noexcept;

// How many times in this process a long read has given the store back to
// a writer that waited for it (and started again): counted by the reads
// that do (the integrity check, the damage check).
void note_read_given_back() noexcept;
unsigned long reads_given_back() noexcept;

}  // namespace quill
