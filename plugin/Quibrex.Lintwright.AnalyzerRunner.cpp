// The analysis host's runner road (RunExternal, PollResults, StopRunner and
// the runner run's state) is defined here with the runner channel.
