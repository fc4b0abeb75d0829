#pragma once

// Hands the room service the screen facts it sizes captures by (primary
// screen, a window's client size, device pixel ratio), once per process.
void InstallQtScreenFacts();
