# The engine's subsystem folders under src/, in dependency order.
set(KIRROW_SUBSYSTEMS
  foundation app resources script expr commands objects components render buffers text
  sprites input audio tweens gamestate builtins tilemaps lua)
