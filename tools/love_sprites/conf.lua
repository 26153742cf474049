-- The window of the sprite scene: 1280 x 720, no vsync, nothing but graphics and timing.
function love.conf(t)
    t.identity = "kirrow_sprite_scene"
    t.window.title = "sprite scene"
    t.window.width = 1280
    t.window.height = 720
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.touch = false
    t.modules.video = false
end
