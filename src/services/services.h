// System services and plug-ins: dialogs, debug output, the clipboard, the clock, system facts,
// special folders, profile files, the shell, the window title and messages, and plug-in libraries.
// Each topic has its own header in this folder (profile.h, dialogs.h, plugin.h, system.h) for the
// functions tests and tools call directly.
#pragma once

// Registers every service opcode, the plug-in buffer kind and its call hook. Called once at
// start-up, after the window exists.
void services_init();
// The profile file and section go back to "vestrel.ini" and the empty section (every start of the
// scripts).
void profile_reset();

// The topics' registrations, called by services_init.
void system_register_opcodes();   // system.cpp: 8, 34, 35, 36, 37, 79, 98, 99
void profile_register_opcodes();  // profile.cpp: 55, 66, 94
void shell_register_opcodes();    // shell_execute.cpp: 77
void dialog_register_opcodes();   // dialogs.cpp: 19
void plugin_register();           // plugin.cpp: 97, the BK_PLUGIN release and call hooks
