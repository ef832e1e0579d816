// How the server's process hands memory back to the system.
#pragma once

namespace sbserver {

// Every generation allocates and frees pictures of about a megabyte on many threads; by default
// the allocator returns such blocks to the system at once and faults them in afresh (zeroed)
// for the next request, a tenth of the server's CPU time. This keeps blocks under 4 MB in the
// process and trims a heap only past 16 MB free at its top; larger blocks (long bodies) still
// go straight back. Call once at start, before the server's threads exist.
void KeepPictureSizedMemory();

}  // namespace sbserver
