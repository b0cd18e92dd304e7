-- wrk script: replays the request targets listed one per line in the file given after "--",
-- each wrk thread its own share of the lines, and counts answers with "result" 1.
local threads = {}

function setup(thread)
  thread:set("tid", #threads)
  table.insert(threads, thread)
end

function init(args)
  local file = args[1]
  local nthreads = tonumber(args[2]) or 1
  paths = {}
  local k = 0
  for line in io.lines(file) do
    if k % nthreads == tid then
      paths[#paths + 1] = line
    end
    k = k + 1
  end
  -- Fewer lines than threads (the single id-0 target): every thread replays the first.
  if #paths == 0 then paths[1] = io.lines(file)() end
  i = 0
  ok = 0
  other = 0
end

function request()
  i = i % #paths + 1
  return wrk.format("GET", paths[i])
end

function response(status, headers, body)
  if status == 200 and string.sub(body, 1, 11) == '{"result":1' then ok = ok + 1 else other = other + 1 end
end

function done(summary, latency, requests)
  local good, bad = 0, 0
  for _, t in ipairs(threads) do
    good = good + t:get("ok")
    bad = bad + t:get("other")
  end
  io.write(string.format("answers with result 1: %d, other answers: %d\n", good, bad))
end
