#pragma once
// Lets the application's event loop serve the GIF painters' main-thread calls: a call queued
// by a worker posts a queued invocation that drains the queue, as the class library's
// application object serves thread synchronisation while idle. A synchronous painter's sleep
// processes the application's events and ends when the application is quitting.
void InstallGIFEventLoopPump();
