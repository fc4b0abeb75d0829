#pragma once

// Fills the room-kind registry with the classroom sink of each room kind
// that has one here; idempotent. Runs when the library loads; tests that
// clear the registry call it again.
void RegisterClassroomSinks();
