-- The frame of bench/frame in LÖVE: a 320 x 240 view over a 128 x 128-cell map of 16 x 16 tiles
-- (the 21 x 16 cells the view reaches) and 1,000 8 x 8 sprites on three layers, each layer a
-- SpriteBatch refilled every frame, as the runner rebuilds its vertices. Prints the mean
-- milliseconds per frame over the measured frames, then quits.
local cells, instances = 128, 1000
local viewW, viewH = 320, 240
local warmup, measured = 20, 300
local tileset, sprite, tiles, layers, quads = nil, nil, nil, {}, {}
local frame, started = 0, 0

function love.load()
  local t = love.image.newImageData(64, 64)
  t:mapPixel(function() return 0.5, 0.5, 0.5, 1 end)
  tileset = love.graphics.newImage(t)
  local s = love.image.newImageData(8, 8)
  s:mapPixel(function() return 1, 1, 1, 1 end)
  sprite = love.graphics.newImage(s)
  for i = 0, 15 do
    quads[i] = love.graphics.newQuad((i % 4) * 16, math.floor(i / 4) * 16, 16, 16, 64, 64)
  end
  tiles = love.graphics.newSpriteBatch(tileset, 21 * 16, "stream")
  for l = 1, 3 do
    layers[l] = love.graphics.newSpriteBatch(sprite, instances, "stream")
  end
  love.window.setVSync(0)
end

function love.draw()
  tiles:clear()
  for row = 0, 15 do
    for col = 0, 20 do
      tiles:add(quads[1 + (row * cells + col) % 15], col * 16, row * 16)
    end
  end
  for l = 1, 3 do
    layers[l]:clear()
  end
  for i = 0, instances - 1 do
    layers[1 + i % 3]:add((i * 7) % (viewW - 8), (i * 13) % (viewH - 8))
  end
  love.graphics.draw(tiles)
  for l = 1, 3 do
    love.graphics.draw(layers[l])
  end
  frame = frame + 1
  if frame == warmup then
    love.graphics.flushBatch()
    started = love.timer.getTime()
  elseif frame == warmup + measured then
    local ms = (love.timer.getTime() - started) * 1000 / measured
    print(string.format("love_frame_ms_per_frame %.3f", ms))
    love.event.quit()
  end
end
