-- The scene of bench/sprite_scene_bench.cpp in LÖVE 11.4, to run side by side with it:
--   love tools/love_sprites 1000     (or 10000; 0 for the empty frame)
-- N alpha-blended 64 x 64 sprites of one texture, each turned by its own angle and moved
-- one pixel to the right every frame (back to the left edge past the right one), at
-- 1280 x 720 without vsync. After 20 warm-up frames it times 300 frames (update, draw and
-- present, as love.run does them, without its one-millisecond sleep), prints the mean
-- frame time and quits.

local count = 1000
local warmup, timed = 20, 300
local sprites = {}
local image
local frame = 0
local started

-- The same fixed sequence of places and angles as the benchmark.
local seed = 12345
local function nextValue(range)
    seed = (seed * 1664525 + 1013904223) % 4294967296
    return math.floor(seed / 256) % range
end

function love.load(args)
    count = tonumber(args[1]) or count
    -- A disc fading out towards its edge over a colour ramp, transparent corners.
    local data = love.image.newImageData(64, 64)
    data:mapPixel(function(x, y)
        local d = math.sqrt((x - 31.5) ^ 2 + (y - 31.5) ^ 2) / 32
        local alpha = d >= 1 and 0 or 1 - d * d
        return x * 4 / 255, y * 4 / 255, (255 - x * 2) / 255, math.floor(alpha * 255) / 255
    end)
    image = love.graphics.newImage(data)
    for i = 1, count do
        local x = nextValue(1280)
        local y = nextValue(720)
        local degrees = nextValue(360)
        sprites[i] = {x = x, y = y, angle = math.rad(degrees)}
    end
    love.graphics.setBlendMode("alpha")
end

function love.update()
    for i = 1, count do
        local s = sprites[i]
        s.x = s.x + 1
        if s.x > 1280 then
            s.x = s.x - 1280
        end
    end
    frame = frame + 1
    if frame == warmup + 1 then
        started = love.timer.getTime()
    elseif frame == warmup + timed + 1 then
        local mean = (love.timer.getTime() - started) / timed * 1000
        print(string.format("LOVE sprites %d: mean frame %.2f ms over %d frames", count, mean, timed))
        love.event.quit()
    end
end

function love.draw()
    for i = 1, count do
        local s = sprites[i]
        love.graphics.draw(image, s.x, s.y, s.angle)
    end
end

-- LÖVE 11.4's own loop less the sleep at the end of each frame, so that the frame time is
-- the work alone.
function love.run()
    love.load(love.arg.parseGameArguments(arg), arg)
    love.timer.step()
    return function()
        love.event.pump()
        for name, a, b, c, d, e, f in love.event.poll() do
            if name == "quit" then
                return a or 0
            end
            love.handlers[name](a, b, c, d, e, f)
        end
        love.timer.step()
        love.update()
        love.graphics.origin()
        love.graphics.clear(love.graphics.getBackgroundColor())
        love.draw()
        love.graphics.present()
    end
end
