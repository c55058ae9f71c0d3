// Redrawing after the terminal changed size.
#pragma once

using RedrawFn = void (*)();
// The full redraw of what is on display; a screen sets its own when it starts and puts the
// returned previous one back when it ends. A help page sets none while it is up.
RedrawFn SetScreenRedraw(RedrawFn redraw);
RedrawFn CurrentScreenRedraw();
// What lies over the screen and must come back after it: a held message box or a prompt line.
// Set while it is up, the previous one put back (or null) when it goes.
RedrawFn SetOverlayRedraw(RedrawFn redraw);
RedrawFn CurrentOverlayRedraw();
// Takes the new size (at most 80 x 60) and redraws, as after a video-mode change.
void HandleResize();
