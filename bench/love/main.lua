-- 100,000 quads of one 16 x 16 image per frame through a SpriteBatch, at 640 x 360; prints
-- the mean milliseconds per frame over the measured frames, then quits.
local quads = 100000
local warmup, measured = 10, 60
local image, batch
local frame, started = 0, 0

function love.load()
  local data = love.image.newImageData(16, 16)
  data:mapPixel(function() return 1, 1, 1, 1 end)
  image = love.graphics.newImage(data)
  batch = love.graphics.newSpriteBatch(image, quads, "stream")
  love.window.setVSync(0)
end

function love.draw()
  batch:clear()
  for i = 0, quads - 1 do
    batch:add((i % 640), (i % 360), 0, 0.2, 0.2)
  end
  love.graphics.draw(batch)
  frame = frame + 1
  if frame == warmup then
    love.graphics.flushBatch()
    started = love.timer.getTime()
  elseif frame == warmup + measured then
    local ms = (love.timer.getTime() - started) * 1000 / measured
    print(string.format("love_spritebatch_ms_per_frame %.3f", ms))
    love.event.quit()
  end
end
