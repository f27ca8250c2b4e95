-- The particle frame of bench/particles in LÖVE's ParticleSystem: a stream of 100 particles a
-- frame living 100 frames (10,000 live), speeds 1..3 pixels a frame in every direction, gravity
-- 0.05 pixels a frame squared, three colours, alphas 1, 0.5, 0, a 64 x 64 white disk at scale
-- 0.2, at 640 x 360. Each frame steps 1/60 s. Prints the mean milliseconds per frame over the
-- measured frames, then quits.
local warmup, measured = 110, 60
local fps = 60
local system
local frame, started = 0, 0

function love.load()
  local data = love.image.newImageData(64, 64)
  data:mapPixel(function(x, y)
    local dx, dy = x + 0.5 - 32, y + 0.5 - 32
    return 1, 1, 1, (dx * dx + dy * dy <= 28 * 28) and 1 or 0
  end)
  local image = love.graphics.newImage(data)
  system = love.graphics.newParticleSystem(image, 10100)
  system:setPosition(320, 180)
  system:setEmissionArea("uniform", 20, 20)
  system:setEmissionRate(100 * fps)
  system:setParticleLifetime(100 / fps)
  system:setSpeed(1 * fps, 3 * fps)
  system:setSpread(2 * math.pi)
  system:setLinearAcceleration(0, 0.05 * fps * fps, 0, 0.05 * fps * fps)
  system:setColors(1, 0, 0, 1, 0, 1, 0, 0.5, 0, 0, 1, 0)
  system:setSizes(0.2)
  love.window.setVSync(0)
end

function love.update()
  system:update(1 / fps)
end

function love.draw()
  love.graphics.draw(system)
  frame = frame + 1
  if frame == warmup then
    started = love.timer.getTime()
  elseif frame == warmup + measured then
    local ms = (love.timer.getTime() - started) * 1000 / measured
    print(string.format("love_particles_ms_per_frame %.3f live %d", ms, system:getCount()))
    love.event.quit()
  end
end
