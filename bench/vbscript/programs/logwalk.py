import sys, time
t = time.process_time()
text = open(sys.argv[1]).read()
pos = 0
errors = 0
lines = 0
n = len(text)
while pos < n:
    e = text.find("\n", pos)
    if e < 0:
        e = n
    line = text[pos:e]
    if "ERROR" in line:
        errors += 1
    lines += 1
    pos = e + 1
print(time.process_time() - t, errors)
