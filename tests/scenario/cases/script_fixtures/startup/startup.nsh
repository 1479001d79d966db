echo this line would run
